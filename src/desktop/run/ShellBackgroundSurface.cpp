/*
 * Turns what the shell reports into window behaviour: its shown state gates drawing, its presses
 * become SDL mouse events, and holding or letting go shows or hides the window.
 */
#include "desktop/run/ShellBackgroundSurface.h"

#include "desktop/display/Window.h"

#include <string>

namespace wp {

ShellBackgroundSurface::ShellBackgroundSurface(Window& window, Sensors& sensors,
                                               WallpaperHost& host, Input& input)
    : WindowSurface(window, sensors, host, input, SettingsPlace::Beside), window_(window) {}

// Either side can veto: a covered background returns false before the window's own check runs.
bool ShellBackgroundSurface::Seen(LoopClock::time_point now, int targetFps) const {
    return shownByShell_ && WindowSurface::Seen(now, targetFps);
}

void ShellBackgroundSurface::PointerFromShell(bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window_.sdl());
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    // SDL copies the event into its queue, so the click is handled later, when events are read.
    SDL_PushEvent(&event);
}

void ShellBackgroundSurface::SetHeldByShell(bool held) {
    // Asking SDL for the current state makes a repeated request do nothing.
    const bool hidden = (SDL_GetWindowFlags(window_.sdl()) & SDL_WINDOW_HIDDEN) != 0;
    if (held && hidden) {
        SDL_ShowWindow(window_.sdl());
        // SDL's new Wayland window has no title, by which the extension finds it.
        const std::string title = SDL_GetWindowTitle(window_.sdl());
        // Needs the copy, since SDL_GetWindowTitle returns the window's own string, which this
        // call replaces.
        SDL_SetWindowTitle(window_.sdl(), title.c_str());
    } else if (!held && !hidden)
        SDL_HideWindow(window_.sdl());
}

} // namespace wp
