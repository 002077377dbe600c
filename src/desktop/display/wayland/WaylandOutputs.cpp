#include "desktop/display/wayland/WaylandOutputs.h"

#include "desktop/display/wayland/WaylandConnection.h"

#include <vector>

namespace wp {

std::vector<OutputInfo> ListWaylandOutputs() {
    return WaylandConnection().Outputs();
}

WaylandOutputWatcher::WaylandOutputWatcher() : connection_(std::make_unique<WaylandConnection>()) {
    connection_->onOutputsChanged = [this] { changed_ = true; };
}

WaylandOutputWatcher::~WaylandOutputWatcher() = default;

int WaylandOutputWatcher::fd() const {
    return connection_->fd();
}

bool WaylandOutputWatcher::Drain() {
    std::vector<pollfd> none;
    connection_->Wait(0, none);
    // What the events asked for (binding a new output) must reach the compositor before the
    // caller sleeps on fd(), or the output's details would never come.
    connection_->Flush();
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

std::vector<OutputInfo> WaylandOutputWatcher::List() {
    return connection_->Outputs();
}

} // namespace wp
