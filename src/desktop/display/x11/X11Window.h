// The X11 side of the wallpaper's SDL window: making it the desktop background (a
// desktop-type window covering the root window, below all others, on every workspace) and
// telling when it is fully covered. Only this file and its .cpp see Xlib.
#pragma once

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
    void MakeDesktop(SDL_Window* window) const;
    // After mapping: to the bottom of the stack, for X servers without a window manager.
    void Lower() const;

    // Asks the X server for visibility reports on this window (in SDL_SYSWMEVENT).
    void SelectVisibilityEvents() const;

    // From an SDL_SYSWMEVENT: nullopt unless it reports this window's visibility; false
    // when the window is fully covered, true when any part of it shows.
    std::optional<bool> Visibility(const SDL_SysWMmsg& message) const;
    // From an SDL_SYSWMEVENT: the root window's new size when it changed.
    std::optional<glm::ivec2> RootResized(const SDL_SysWMmsg& message) const;

private:
    X11Window(_XDisplay* display, unsigned long window) : display_(display), window_(window) {}
    _XDisplay* display_;
    unsigned long window_;
};

} // namespace wp
