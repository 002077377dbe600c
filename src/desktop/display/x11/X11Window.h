// The X11 side of the wallpaper's SDL window: making it the desktop background (a
// desktop-type window covering the root window, below all others, on every workspace) and
// telling when it is fully covered. Only this file and its .cpp see Xlib.
#pragma once

#include "desktop/display/monitors/Coverage.h"

#include <glm/vec2.hpp>

#include <optional>

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace wp {

class X11Window {
public:
    // The X11 window behind an SDL window; nullopt when SDL does not run on X11.
    static std::optional<X11Window> Of(SDL_Window* window);

    // Size of the root window, the whole X screen, in pixels.
    glm::ivec2 RootSize() const;

    // Before the window is first mapped: a desktop-type window, below the others, sticky,
    // kept out of task bars and pagers, on every workspace, moved and sized to cover the
    // root window. Root size changes are selected too, so the window can follow them.
    // rect: where it goes (a monitor) in desktop pixels; nullopt: the whole root window.
    void MakeDesktop(SDL_Window* window, const std::optional<PixelRect>& rect) const;
    // Moves and sizes the window to rect, desktop pixels (a monitor that moved or resized).
    void Place(SDL_Window* window, const PixelRect& rect) const;
    // After mapping: to the bottom of the stack, for X servers without a window manager.
    void Lower() const;

    // Asks the X server for visibility reports on this window (in SDL_SYSWMEVENT).
    void SelectVisibilityEvents() const;

    // From an SDL_SYSWMEVENT: nullopt unless it reports this window's visibility; false
    // when the window is fully covered, true when any part of it shows.
    std::optional<bool> Visibility(const SDL_SysWMmsg& message) const;
    // From an SDL_SYSWMEVENT: the root window's new size when it changed.
    std::optional<glm::ivec2> RootResized(const SDL_SysWMmsg& message) const;
    // From an SDL_SYSWMEVENT: true when it says the monitors changed (RandR).
    bool MonitorsChanged(const SDL_SysWMmsg& message) const;
    // Asks for the RandR events MonitorsChanged reads.
    void SelectMonitorEvents();

    _XDisplay* display() const { return display_; }
    unsigned long window() const { return window_; }

private:
    X11Window(_XDisplay* display, unsigned long window) : display_(display), window_(window) {}
    _XDisplay* display_;
    unsigned long window_;
    int randrEvents_ = -1;
};

} // namespace wp
