// The monitors a desktop background covers, as every display server names them: what
// `wallpaper outputs` lists and what the supervisor runs one wallpaper for. Each server's
// code (x11/, wayland/) fills it; nothing here sees a display library.
#pragma once

#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <vector>

namespace wp {

enum class DisplayServer { None, X11, Wayland };

struct OutputInfo {
    std::string name;            // the server's name for it, e.g. "DP-1", "HDMI-A-1"
    glm::ivec2 positionPx{0, 0}; // top-left corner in the desktop's pixel space
    glm::ivec2 sizePx{0, 0};     // pixels, as the monitor is turned (portrait: y > x)
    bool primary = false;

    bool portrait() const { return sizePx.y > sizePx.x; }
    friend bool operator==(const OutputInfo&, const OutputInfo&) = default;
};

class OutputWatcher;

// The server this process would draw on: Wayland when WAYLAND_DISPLAY is set, else X11
// when DISPLAY is set, else none.
DisplayServer CurrentDisplayServer();

// The monitors of a display server now, in the server's order. Throws std::runtime_error
// when the server cannot be reached or cannot list them.
std::vector<OutputInfo> ListOutputs(DisplayServer server);

// Follows the monitors of a display server (appearing, going away, moving, resizing) on a
// connection of its own. Throws std::runtime_error like ListOutputs.
std::unique_ptr<OutputWatcher> WatchOutputs(DisplayServer server);

// The output named name, or null.
const OutputInfo* FindOutput(const std::vector<OutputInfo>& outputs, const std::string& name);

// "DP-1, DP-2": the names, for messages; "(none)" when there are none.
std::string OutputNames(const std::vector<OutputInfo>& outputs);

} // namespace wp
