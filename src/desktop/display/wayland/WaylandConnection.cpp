/*
 * Connects to the compositor, binds the globals the wallpaper needs and keeps the list of outputs
 * current. The registry listener calls AddGlobal and RemoveGlobal; each output's listeners fill
 * its WaylandOutput piece by piece until a done event publishes it through OutputDone and Outputs.
 * The constructor's two round trips bring the first globals and their details; afterwards Wait
 * drives everything, and listeners run inside its dispatching, so the callbacks and changes to the
 * output list happen there too. A broken connection surfaces as std::runtime_error.
 */
#include "desktop/display/wayland/WaylandConnection.h"

#include "desktop/display/wayland/LayerShellProtocol.h"
#include "desktop/display/wayland/WaylandLog.h"
#include "xdg-output-client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace wp {

namespace {

// The versions this client is written for; a compositor's newer ones are bound down to them.
constexpr std::uint32_t kCompositorVersion = 4;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kOutputVersion = 4; // name and description
constexpr std::uint32_t kXdgOutputVersion = 3;
constexpr std::uint32_t kSeatVersion = 5;

// Binding above the offered version is a protocol error, and one above the wanted version could
// send events the listeners do not expect. Offered 6 and wanted 4 binds 4; offered 3 binds 3.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

WaylandConnection* Self(void* data) {
    return static_cast<WaylandConnection*>(data);
}

// libwayland calls these by position, so the entries must keep the protocol's event order: global,
// then global_remove. The same holds for the output listeners below.
const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
        Self(data)->AddGlobal(name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) { Self(data)->RemoveGlobal(name); },
};

// The listeners' data pointer is the WaylandOutput itself. It stays valid when outputs_ grows
// because the vector holds unique_ptrs, not the objects.
WaylandOutput& OutputOf(void* data) {
    return *static_cast<WaylandOutput*>(data);
}

const wl_output_listener kOutputListener = {
    // geometry: position (in the compositor's layout, before xdg-output refines it), transform
    [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
       std::int32_t, const char*, const char*, std::int32_t transform) {
        WaylandOutput& o = OutputOf(data);
        // Once an xdg-output exists its logical position is the one to keep; a later geometry
        // event, say after a rotation, would overwrite it.
        if (o.xdgOutput == nullptr)
            o.info.positionPx = {x, y};
        o.transform = transform;
    },
    // mode: only the current one matters
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
       std::int32_t) {
        if (flags & WL_OUTPUT_MODE_CURRENT)
            OutputOf(data).modePx = {width, height};
    },
    // done: the details sent so far hold together
    [](void* data, wl_output*) {
        WaylandOutput& o = OutputOf(data);
        // Computed here and not in the mode or geometry handler, since size needs both and they
        // arrive as separate events.
        o.info.sizePx = OutputSizeAsTurned(o.modePx, o.transform);
        // Outputs are looked up by name, so a nameless one gets a name from its global number: 57
        // gives "wl_output-57".
        if (o.info.name.empty())
            o.info.name = "wl_output-" + std::to_string(o.globalName);
        o.done = true;
        o.connection->OutputDone(o);
    },
    // scale
    [](void* data, wl_output*, std::int32_t factor) { OutputOf(data).scale = std::max(1, factor); },
    // name (version 4)
    [](void* data, wl_output*, const char* name) { OutputOf(data).info.name = name; },
    // description (version 4)
    [](void* data, wl_output*, const char* description) {
        OutputOf(data).description = description;
    },
};

const zxdg_output_v1_listener kXdgOutputListener = {
    // logical_position: where it sits in the desktop
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        OutputOf(data).info.positionPx = {x, y};
    },
    [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}, // logical_size
    [](void*, zxdg_output_v1*) {},                             // done (deprecated since 3)
    // name, for compositors whose wl_output is older than version 4
    [](void* data, zxdg_output_v1*, const char* name) {
        WaylandOutput& o = OutputOf(data);
        // From version 4 on wl_output sends the name itself, and that one is kept; this event
        // fills in only for older outputs.
        if (o.version < WL_OUTPUT_NAME_SINCE_VERSION)
            o.info.name = name;
    },
    [](void* data, zxdg_output_v1*, const char* description) {
        WaylandOutput& o = OutputOf(data);
        if (o.version < WL_OUTPUT_DESCRIPTION_SINCE_VERSION)
            o.description = description;
    },
};

} // namespace

// The mode is given as the panel is built, so a quarter turn swaps its sides: 1920x1080 turned by
// 90 becomes 1080x1920, while a half turn or a plain flip leaves it alone.
glm::ivec2 OutputSizeAsTurned(glm::ivec2 modePx, std::int32_t transform) {
    const bool quarter =
        transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
        transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
    return quarter ? glm::ivec2(modePx.y, modePx.x) : modePx;
}

WaylandConnection::WaylandConnection() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string what =
        std::string("cannot connect to the Wayland compositor ") + (name ? name : "wayland-0");
    // libwayland would say this on standard error itself, before our own message.
    if (const std::string why = WaylandUnreachableReason(); !why.empty())
        throw std::runtime_error(what + ": " + why);
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr)
        throw std::runtime_error(what + ": " + std::strerror(errno));
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The first round trip delivers the announcements, during which AddGlobal binds outputs and
    // the seat. What the compositor sends in answer to those binds is sure to have arrived only
    // after the second, so one alone could leave the output list empty.
    Roundtrip(); // the globals
    Roundtrip(); // the outputs' details
}

WaylandConnection::~WaylandConnection() {
    // Objects go before the managers they came from, and the registry and connection last, since
    // destroying a proxy needs the connection. The release requests tell the compositor too but
    // exist only from a certain version; on older objects just the client's side is destroyed.
    for (const auto& o : outputs_) {
        if (o->xdgOutput)
            zxdg_output_v1_destroy(o->xdgOutput);
        if (o->version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(o->output);
        else
            wl_output_destroy(o->output);
    }
    if (xdgOutputManager_)
        zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (layerShell_) {
        // The layer shell's destroy is a request that older versions lack, so for those only the
        // local proxy is freed.
        if (layerShellVersion_ >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(layerShell_);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    }
    if (seat_) {
        if (seatVersion_ >= WL_SEAT_RELEASE_SINCE_VERSION)
            wl_seat_release(seat_);
        else
            wl_seat_destroy(seat_);
    }
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

int WaylandConnection::fd() const {
    return wl_display_get_fd(display_);
}

void WaylandConnection::AddGlobal(std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
    const std::string which = interface;
    // Every announced interface is noted, also those not bound below, so that it can be told what
    // a compositor offers.
    interfaces_.insert(which);
    // The first of its kind is kept: the test for null makes a second compositor, shell, manager,
    // shm or seat pass unbound. Outputs are the exception, with one entry for each.
    if (which == wl_compositor_interface.name && !compositor_) {
        compositor_ = Bind<wl_compositor>(registry_, name, &wl_compositor_interface, version,
                                          kCompositorVersion);
    } else if (which == zwlr_layer_shell_v1_interface.name && !layerShell_) {
        layerShellVersion_ = std::min(version, kLayerShellVersion);
        layerShell_ = Bind<zwlr_layer_shell_v1>(registry_, name, &zwlr_layer_shell_v1_interface,
                                                version, kLayerShellVersion);
    } else if (which == zxdg_output_manager_v1_interface.name && !xdgOutputManager_) {
        xdgOutputManager_ = Bind<zxdg_output_manager_v1>(
            registry_, name, &zxdg_output_manager_v1_interface, version, kXdgOutputVersion);
        // Globals come in no fixed order. Outputs announced before the manager get their
        // xdg-output here, later ones in the branch for outputs below.
        for (const auto& o : outputs_)
            BindXdgOutput(*o);
    } else if (which == wl_shm_interface.name && !shm_) {
        shm_ = Bind<wl_shm>(registry_, name, &wl_shm_interface, version, 1);
    } else if (which == wl_seat_interface.name && !seat_) {
        seatVersion_ = std::min(version, kSeatVersion);
        seat_ = Bind<wl_seat>(registry_, name, &wl_seat_interface, version, kSeatVersion);
    } else if (which == wl_output_interface.name) {
        auto output = std::make_unique<WaylandOutput>();
        output->connection = this;
        output->globalName = name;
        output->version = std::min(version, kOutputVersion);
        output->output =
            Bind<wl_output>(registry_, name, &wl_output_interface, version, kOutputVersion);
        // Added before control returns to the dispatcher, so the output's first events find their
        // listener.
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        BindXdgOutput(*output);
        outputs_.push_back(std::move(output));
    }
}

// Does nothing without a manager or when the output already has its xdg-output, so both orders of
// announcement can call it freely.
void WaylandConnection::BindXdgOutput(WaylandOutput& output) {
    if (!xdgOutputManager_ || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

// The number may belong to any global; only outputs are acted upon. Numbers are compared because
// the removal event carries nothing else.
void WaylandConnection::RemoveGlobal(std::uint32_t name) {
    const auto it = std::find_if(outputs_.begin(), outputs_.end(),
                                 [name](const auto& o) { return o->globalName == name; });
    if (it == outputs_.end())
        return;
    // Called while the output and its wl_output still exist, so that whoever holds a pointer to
    // them can let go. After the erase below such a pointer dangles.
    if (onOutputRemoved)
        onOutputRemoved(**it);
    if ((*it)->xdgOutput)
        zxdg_output_v1_destroy((*it)->xdgOutput);
    if ((*it)->version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release((*it)->output);
    else
        wl_output_destroy((*it)->output);
    // Read before the erase destroys the object. An output that was never done was not in
    // Outputs(), so its going changes nothing for listeners; for the others the callback comes
    // after the erase and sees the shortened list.
    const bool wasDone = (*it)->done;
    outputs_.erase(it);
    if (wasDone && onOutputsChanged)
        onOutputsChanged();
}

// Runs at every done event, not just the first, so a new mode, scale or position of a known output
// is announced as well.
void WaylandConnection::OutputDone(WaylandOutput&) {
    if (onOutputsChanged)
        onOutputsChanged();
}

// Leaves out outputs still waiting for their done event, whose name and size are not settled. The
// entries are copies and outlive the output.
std::vector<OutputInfo> WaylandConnection::Outputs() const {
    std::vector<OutputInfo> out;
    for (const auto& o : outputs_)
        if (o->done)
            out.push_back(o->info);
    return out;
}

// The pointer is borrowed and ends with the output's removal. With two outputs of the same name
// the first announced wins.
const WaylandOutput* WaylandConnection::FindOutput(const std::string& name) const {
    for (const auto& o : outputs_)
        if (o->done && o->info.name == name)
            return o.get();
    return nullptr;
}

// Unlike the search by name this one also finds outputs that are not done yet: the protocol object
// identifies them from the moment they are bound.
const WaylandOutput* WaylandConnection::FindOutput(const wl_output* output) const {
    for (const auto& o : outputs_)
        if (o->output == output)
            return o.get();
    return nullptr;
}

// Blocks until the compositor has handled all requests sent so far, running listeners for the
// events that arrive meanwhile.
void WaylandConnection::Roundtrip() {
    if (wl_display_roundtrip(display_) < 0)
        throw std::runtime_error(std::string("the Wayland connection broke: ") +
                                 std::strerror(wl_display_get_error(display_)));
}

// Runs listeners for events already in the queue and does not read from the socket, so it does not
// block waiting for more.
void WaylandConnection::DispatchPending() {
    if (wl_display_dispatch_pending(display_) < 0)
        throw std::runtime_error(std::string("the Wayland connection broke: ") +
                                 std::strerror(wl_display_get_error(display_)));
}

// False means the socket is full and requests are left over; Wait then also polls for writability.
bool WaylandConnection::Flush() {
    if (wl_display_flush(display_) >= 0)
        return true;
    if (errno == EAGAIN)
        return false;
    throw std::runtime_error(std::string("the Wayland connection broke: ") + std::strerror(errno));
}

void WaylandConnection::Wait(int timeoutMs, std::vector<pollfd>& extra) {
    // Events already read into the queue are dispatched first; then nothing else may read
    // between our poll and our read.
    while (wl_display_prepare_read(display_) != 0)
        DispatchPending();
    // Requests are sent before sleeping: the compositor cannot answer what still sits in our
    // buffer, and the wait could last its full timeout.
    const bool flushed = Flush();
    // Kept between calls: a wait per frame allocates nothing.
    std::vector<pollfd>& fds = pollSet_;
    fds.clear();
    // The display takes index 0, so extra[0] is fds[1] and so on. POLLOUT is added only after an
    // incomplete flush; otherwise a writable socket would end each wait at once.
    fds.push_back({fd(), static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)), 0});
    fds.insert(fds.end(), extra.begin(), extra.end());
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    // An interrupting signal is no error: it goes on as if nothing were ready, and the caller gets
    // control back early.
    if (ready < 0 && errno != EINTR) {
        wl_display_cancel_read(display_);
        throw std::runtime_error(std::string("cannot wait for the compositor: ") +
                                 std::strerror(errno));
    }
    // Results are copied back since poll worked on the copies. After a timeout or a signal they
    // are zeroed, so revents of an earlier wait cannot be mistaken for new ones.
    for (std::size_t i = 0; i < extra.size(); ++i)
        extra[i].revents = ready > 0 ? fds[i + 1].revents : 0;
    // An error or hang-up also leads to the read, which then reports the failure. If only POLLOUT
    // or an extra descriptor woke the poll, the announced read is cancelled.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(display_) < 0)
            throw std::runtime_error(std::string("the Wayland connection broke: ") +
                                     std::strerror(errno));
    } else {
        wl_display_cancel_read(display_);
    }
    // read_events only queues what it reads; the listeners run here, after the read has ended, and
    // may call back into this connection.
    DispatchPending();
}

} // namespace wp
