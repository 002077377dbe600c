// The wallpaper's SDL window with an OpenGL ES 3.0 context (GL calls through libepoxy):
// a resizable preview window, full screen, the X11 desktop background, or the window the
// GNOME Shell extension shows as the background. Tracks whether
// the window can be seen: shown, not minimised, not fully covered.
#pragma once

#include "desktop/display/Outputs.h"
#include "desktop/display/x11/X11Coverage.h"
#include "desktop/display/x11/X11Window.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Window;
union SDL_Event;

namespace wp {

// The title of the GNOME background window before its monitor's name: the shell's extension
// adopts windows of this program titled so.
inline constexpr std::string_view kShellBackgroundTitlePrefix = "Live wallpaper background on ";

struct WindowOptions {
    glm::ivec2 size{540, 960}; // window pixels; the desktop takes the screen's size
    bool fullscreen = false;
    bool desktop = false; // X11 desktop background
    // The desktop background on GNOME Wayland: an ordinary borderless window of the output's
    // size that the shell's extension shows as that output's background (needs output).
    bool shellBackground = false;
    // The desktop on one monitor only: placed and sized to it, following its changes.
    // nullopt: the whole screen.
    std::optional<OutputInfo> output;
    std::string title = "Live wallpaper";
};

class Window {
public:
    // SDL's video subsystem must be initialised. Throws std::runtime_error naming what
    // failed (no display, no GL ES 3.0, --desktop off X11).
    explicit Window(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window_; }
    // The framebuffer's size in pixels (what the renderer draws).
    glm::ivec2 drawableSize() const;
    // The window's size in SDL's window coordinates (what mouse events use).
    glm::ivec2 size() const;
    bool isDesktop() const { return desktop_; }
    bool isShellBackground() const { return shellBackground_; }
    const std::optional<X11Window>& x11() const { return x11_; }
    void SwapBuffers() const;

    // Follows showing, hiding, minimising, covering, the screen saver and (desktop) root
    // and monitor changes. Cheap: what other windows cover is worked out again only when
    // visible() is next asked, so a burst of events (a window dragged) costs one look.
    void HandleVisibilityEvent(const SDL_Event& event);
    // Shown, not minimised, not covered by other windows (as the server reports it, or as
    // worked out from the window manager's stacking list), the screen not blanked.
    bool visible() const;

private:
    void FollowMonitor();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr; // SDL_GLContext
    bool desktop_ = false;
    bool shellBackground_ = false;
    std::optional<X11Window> x11_;
    std::unique_ptr<X11Coverage> coverage_;
    std::optional<std::string> output_; // the monitor the desktop is on
    bool shown_ = true;
    bool covered_ = false;
};

} // namespace wp
