/*
 * Picks the display server from the environment and sends each request to that server's own code.
 * Callers pass the result of CurrentDisplayServer to ListOutputs or WatchOutputs, and None makes
 * both throw.
 */
#include "desktop/display/Outputs.h"

#include "desktop/display/wayland/WaylandOutputs.h"
#include "desktop/display/x11/X11Outputs.h"

#include <cstdlib>
#include <stdexcept>

namespace wp {

namespace {

[[noreturn]] void Unavailable() {
    throw std::runtime_error("no display to list the monitors of (neither WAYLAND_DISPLAY nor "
                             "DISPLAY is set)");
}

} // namespace

DisplayServer CurrentDisplayServer() {
    // A variable that is set but empty counts as unset.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("WAYLAND_DISPLAY"))
        return DisplayServer::Wayland;
    if (set("DISPLAY"))
        return DisplayServer::X11;
    return DisplayServer::None;
}

std::vector<OutputInfo> ListOutputs(DisplayServer server) {
    // The watcher is a temporary, gone once its list is returned.
    if (server == DisplayServer::X11)
        return X11OutputWatcher().List();
    if (server == DisplayServer::Wayland)
        return ListWaylandOutputs();
    // Reached for None; being noreturn, it stands in for a return value.
    Unavailable();
}

std::unique_ptr<OutputWatcher> WatchOutputs(DisplayServer server) {
    if (server == DisplayServer::X11)
        return std::make_unique<X11OutputWatcher>();
    if (server == DisplayServer::Wayland)
        return std::make_unique<WaylandOutputWatcher>();
    Unavailable();
}

} // namespace wp
