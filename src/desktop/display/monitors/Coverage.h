// Whether windows hide a monitor: the maths behind pausing a desktop background that nobody
// can see when the display server does not say so itself (X11 under a compositor). Pure:
// rectangles in, covered or not out; each display server gathers the rectangles.
#pragma once

#include <glm/vec2.hpp>

#include <span>

namespace wp {

struct PixelRect {
    glm::ivec2 positionPx{0, 0}; // top-left corner, desktop pixels
    glm::ivec2 sizePx{0, 0};

    bool empty() const { return sizePx.x <= 0 || sizePx.y <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A window that shows (mapped, not minimised), somewhere above the background.
struct ShownWindow {
    PixelRect rect;
    bool fullscreen = false;
};

// True when a fullscreen window stands on the monitor (its centre is inside it), or when
// the windows together hide every pixel of it. An empty monitor is never covered.
bool IsCovered(const PixelRect& monitor, std::span<const ShownWindow> windows);

} // namespace wp
