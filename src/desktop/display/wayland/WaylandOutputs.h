// The Wayland compositor's outputs (wl_output, with xdg-output's names and places where the
// compositor has it) as the monitors a desktop background covers, and a watcher of their
// hotplug and mode changes on a connection of its own. Only wayland/ sees the client library.
#pragma once

#include "desktop/display/monitors/OutputWatcher.h"

#include <memory>

namespace wp {

class WaylandConnection;

// The outputs of the compositor named by WAYLAND_DISPLAY, as `wallpaper outputs` lists them.
// Throws std::runtime_error when it cannot connect.
std::vector<OutputInfo> ListWaylandOutputs();

class WaylandOutputWatcher : public OutputWatcher {
public:
    // Connects to the compositor named by WAYLAND_DISPLAY. Throws std::runtime_error when it
    // cannot.
    WaylandOutputWatcher();
    ~WaylandOutputWatcher() override;
    WaylandOutputWatcher(const WaylandOutputWatcher&) = delete;
    WaylandOutputWatcher& operator=(const WaylandOutputWatcher&) = delete;

    int fd() const override;
    // Reads and dispatches what the compositor sent; true when an output came, went or
    // changed its details. Throws std::runtime_error when the connection broke.
    bool Drain() override;
    std::vector<OutputInfo> List() override;

private:
    std::unique_ptr<WaylandConnection> connection_;
    bool changed_ = false;
};

} // namespace wp
