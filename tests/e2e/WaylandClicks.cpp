// A test's hand on a Wayland compositor without input devices: a virtual pointer (the
// compositor adds it to the seat, so clients get a pointer) that moves to a point and
// clicks the left button there a number of times.
//
//   wayland-clicks X Y WIDTH HEIGHT COUNT GAP_MS
//
// X and Y are the point on a WIDTH x HEIGHT layout. Exits 0 once the compositor took every
// click, 1 when it cannot (no compositor, no virtual pointers), 2 for bad usage.
#include "virtual-pointer-client.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistry = {Global, GlobalRemove};

std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Number(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= 0;
}

} // namespace

int main(int argc, char** argv) {
    long v[6];
    if (argc != 7 || !Number(argv[1], v[0]) || !Number(argv[2], v[1]) || !Number(argv[3], v[2]) ||
        !Number(argv[4], v[3]) || !Number(argv[5], v[4]) || !Number(argv[6], v[5]) || v[2] == 0 ||
        v[3] == 0) {
        std::fprintf(stderr, "usage: wayland-clicks X Y WIDTH HEIGHT COUNT GAP_MS\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland-clicks: cannot connect to the compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "wayland-clicks: the compositor has no virtual pointers\n");
        return 1;
    }
    auto* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    wl_display_roundtrip(display);
    // Clients hear of the seat's new pointer and bind theirs before the first click.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const auto x = static_cast<std::uint32_t>(v[0]), y = static_cast<std::uint32_t>(v[1]);
    const auto width = static_cast<std::uint32_t>(v[2]), height = static_cast<std::uint32_t>(v[3]);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), x, y, width, height);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Each press is held for half the gap, so a frame sees the button down at any frame rate
    // that is at least two frames a gap.
    const auto half = std::chrono::milliseconds(v[5] / 2);
    for (long i = 0; i < v[4]; ++i) {
        zwlr_virtual_pointer_v1_button(pointer, NowMs(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(half);
        zwlr_virtual_pointer_v1_button(pointer, NowMs(), BTN_LEFT,
                                       WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "wayland-clicks: the connection broke\n");
            return 1;
        }
        std::this_thread::sleep_for(half);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
