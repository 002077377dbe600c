// One connection to the Wayland compositor and the globals the desktop background uses: the
// compositor, the layer shell, shared memory (for the cursor), the seat and every output with
// its name, size as turned and scale. Only wayland/ sees the Wayland client library.
#pragma once

#include "desktop/display/monitors/OutputInfo.h"

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace wp {

class WaylandConnection;

// A monitor as the compositor announces it. Its info is complete once the compositor has
// sent its "done".
struct WaylandOutput {
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::uint32_t globalName = 0; // the registry's number for it
    std::uint32_t version = 0;
    OutputInfo info;            // name, position, size as turned
    std::string description;    // e.g. "Dell Inc. U2720Q (DP-1)"
    glm::ivec2 modePx{0, 0};    // the current mode, before the transform
    std::int32_t transform = 0; // wl_output.transform
    std::int32_t scale = 1;     // buffer pixels per surface unit
    bool done = false;
    WaylandConnection* connection = nullptr; // that announced it
};

// An output's size as the monitor is turned: a quarter turn (wl_output.transform 90 or 270,
// flipped or not) swaps the current mode's sides, so a monitor on its side is portrait.
glm::ivec2 OutputSizeAsTurned(glm::ivec2 modePx, std::int32_t transform);

class WaylandConnection {
public:
    // Connects to the compositor named by WAYLAND_DISPLAY and learns its globals and the
    // outputs' details (two round trips). Throws std::runtime_error when it cannot connect.
    WaylandConnection();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    int fd() const;

    wl_compositor* compositor() const { return compositor_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    std::uint32_t layerShellVersion() const { return layerShellVersion_; }
    wl_shm* shm() const { return shm_; }
    wl_seat* seat() const { return seat_; }
    std::uint32_t seatVersion() const { return seatVersion_; }
    // Every interface the compositor announced, e.g. for telling what it lacks.
    const std::set<std::string>& interfaces() const { return interfaces_; }

    // The outputs whose details are complete, in announcement order.
    std::vector<OutputInfo> Outputs() const;
    const WaylandOutput* FindOutput(const std::string& name) const;
    const WaylandOutput* FindOutput(const wl_output* output) const;

    // Called from dispatching whenever an output appears, disappears or changes its
    // details (after its "done").
    std::function<void()> onOutputsChanged;
    // Called from dispatching when an output is removed, before it is destroyed.
    std::function<void(const WaylandOutput&)> onOutputRemoved;

    // Sends what is queued and waits for the compositor to answer it, dispatching events.
    // Throws std::runtime_error when the connection broke.
    void Roundtrip();
    // Dispatches the events already read, without blocking. Throws when the connection broke.
    void DispatchPending();
    // Sends the queued requests; false when the socket is full (try again after POLLOUT).
    bool Flush();

    // One wait for events as a poll loop does it: prepares to read, flushes, polls the
    // connection together with extra (their revents are filled in) for at most timeoutMs
    // (-1: no limit), reads what arrived and dispatches it. EINTR returns as a timeout.
    void Wait(int timeoutMs, std::vector<pollfd>& extra);

    // Called by the registry and output listeners.
    void AddGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
    void RemoveGlobal(std::uint32_t name);
    void OutputDone(WaylandOutput& output);
    void BindXdgOutput(WaylandOutput& output);

private:
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    std::uint32_t layerShellVersion_ = 0;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatVersion_ = 0;
    std::set<std::string> interfaces_;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::vector<pollfd> pollSet_; // Wait's, reused
};

} // namespace wp
