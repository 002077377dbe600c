/*
 * Decides whether a set of windows hides a monitor. IsCovered first looks for a fullscreen window,
 * then clips the others to the monitor and tests the grid their edges form.
 */
#include "desktop/display/monitors/Coverage.h"

#include <glm/common.hpp>

#include <algorithm>
#include <vector>

namespace wp {

namespace {

// Right and bottom edges are outside: a rect at x 0, 1920 wide, holds 1919 but not 1920, so
// neighbouring monitors never share a pixel.
bool Contains(const PixelRect& r, glm::ivec2 p) {
    return p.x >= r.positionPx.x && p.y >= r.positionPx.y && p.x < r.positionPx.x + r.sizePx.x &&
           p.y < r.positionPx.y + r.sizePx.y;
}

// r clipped to bounds; empty when they do not meet.
PixelRect Clip(const PixelRect& r, const PixelRect& bounds) {
    const glm::ivec2 low = glm::max(r.positionPx, bounds.positionPx);
    const glm::ivec2 high = glm::min(r.positionPx + r.sizePx, bounds.positionPx + bounds.sizePx);
    // Rects that do not meet give a zero or negative size, which empty() catches.
    return {low, high - low};
}

} // namespace

bool IsCovered(const PixelRect& monitor, std::span<const ShownWindow> windows) {
    if (monitor.empty())
        return false;
    std::vector<PixelRect> parts;
    for (const ShownWindow& w : windows) {
        if (w.rect.empty())
            continue;
        if (w.fullscreen && Contains(monitor, w.rect.positionPx + w.rect.sizePx / 2))
            return true;
        const PixelRect part = Clip(w.rect, monitor);
        if (!part.empty())
            parts.push_back(part);
    }
    if (parts.empty())
        return false;

    // The window edges cut the monitor into cells; every cell must lie inside some window.
    std::vector<int> xs{monitor.positionPx.x, monitor.positionPx.x + monitor.sizePx.x};
    std::vector<int> ys{monitor.positionPx.y, monitor.positionPx.y + monitor.sizePx.y};
    for (const PixelRect& p : parts) {
        xs.push_back(p.positionPx.x);
        xs.push_back(p.positionPx.x + p.sizePx.x);
        ys.push_back(p.positionPx.y);
        ys.push_back(p.positionPx.y + p.sizePx.y);
    }
    for (std::vector<int>* edges : {&xs, &ys}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    // No edge runs through a cell, so its top-left corner speaks for all of it. On a 1920x1080
    // monitor, windows spanning x 0 to 960 and 961 to 1920 leave the corner (960, 0) in neither,
    // so the answer is false.
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const glm::ivec2 cell(xs[i], ys[j]);
            if (std::none_of(parts.begin(), parts.end(),
                             [&](const PixelRect& p) { return Contains(p, cell); }))
                return false;
        }
    }
    return true;
}

} // namespace wp
