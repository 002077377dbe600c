// A monitor a desktop background covers, as every display server names it: what each
// server's code (x11/, wayland/) reports, `wallpaper outputs` lists and the supervisor runs
// one wallpaper for. Nothing here sees a display library.
#pragma once

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace wp {

struct OutputInfo {
    std::string name;            // the server's name for it, e.g. "DP-1", "HDMI-A-1"
    glm::ivec2 positionPx{0, 0}; // top-left corner in the desktop's pixel space
    glm::ivec2 sizePx{0, 0};     // pixels, as the monitor is turned (portrait: y > x)
    bool primary = false;

    bool portrait() const { return sizePx.y > sizePx.x; }
    friend bool operator==(const OutputInfo&, const OutputInfo&) = default;
};

// The output named name, or null.
const OutputInfo* FindOutput(const std::vector<OutputInfo>& outputs, const std::string& name);

// "DP-1, DP-2": the names, for messages; "(none)" when there are none.
std::string OutputNames(const std::vector<OutputInfo>& outputs);

} // namespace wp
