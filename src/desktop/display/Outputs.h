// The monitors of the display server this process would draw on, listed and followed by
// that server's own code (x11/, wayland/).
#pragma once

#include "desktop/display/monitors/OutputInfo.h"

#include <memory>
#include <vector>

namespace wp {

class OutputWatcher;

enum class DisplayServer { None, X11, Wayland };

// The server this process would draw on: Wayland when WAYLAND_DISPLAY is set, else X11
// when DISPLAY is set, else none.
DisplayServer CurrentDisplayServer();

// The monitors of a display server now, in the server's order. Throws std::runtime_error
// when the server cannot be reached or cannot list them.
std::vector<OutputInfo> ListOutputs(DisplayServer server);

// Follows the monitors of a display server (appearing, going away, moving, resizing) on a
// connection of its own. Throws std::runtime_error like ListOutputs.
std::unique_ptr<OutputWatcher> WatchOutputs(DisplayServer server);

} // namespace wp
