// A test's stand-in for a compositor without the layer shell (as GNOME's): a Wayland server
// that announces only wl_compositor and one wl_output, on a socket of the given name in
// XDG_RUNTIME_DIR, and serves until SIGTERM. Clients may bind the globals; no request on
// them is answered, since a client that finds no layer shell must not make any.
//
//   wayland-bare-compositor SOCKET_NAME
#include <wayland-server.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

wl_display* gDisplay = nullptr;

// wl_output's one request: the client lets its output go.
const struct wl_output_interface kOutputRequests = {
    [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); },
};

void Bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    const auto* interface = static_cast<const wl_interface*>(data);
    wl_resource* resource = wl_resource_create(client, interface, static_cast<int>(version), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    if (interface == &wl_output_interface) {
        wl_resource_set_implementation(resource, &kOutputRequests, nullptr, nullptr);
        wl_output_send_geometry(resource, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Test",
                                "Bare", WL_OUTPUT_TRANSFORM_NORMAL);
        wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, 640, 480, 60000);
        if (version >= WL_OUTPUT_NAME_SINCE_VERSION)
            wl_output_send_name(resource, "BARE-1");
        if (version >= WL_OUTPUT_DONE_SINCE_VERSION)
            wl_output_send_done(resource);
    }
}

int Stop(int, void*) {
    wl_display_terminate(gDisplay);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wayland-bare-compositor SOCKET_NAME\n");
        return 2;
    }
    gDisplay = wl_display_create();
    if (gDisplay == nullptr || wl_display_add_socket(gDisplay, argv[1]) != 0) {
        std::fprintf(stderr, "wayland-bare-compositor: cannot listen on %s\n", argv[1]);
        return 1;
    }
    wl_global_create(gDisplay, &wl_compositor_interface, 4,
                     const_cast<wl_interface*>(&wl_compositor_interface), Bind);
    wl_global_create(gDisplay, &wl_output_interface, 4,
                     const_cast<wl_interface*>(&wl_output_interface), Bind);
    wl_event_loop* loop = wl_display_get_event_loop(gDisplay);
    wl_event_source* term = wl_event_loop_add_signal(loop, SIGTERM, Stop, nullptr);
    wl_event_source* interrupt = wl_event_loop_add_signal(loop, SIGINT, Stop, nullptr);
    wl_display_run(gDisplay);
    wl_event_source_remove(term);
    wl_event_source_remove(interrupt);
    wl_display_destroy(gDisplay);
    return 0;
}
