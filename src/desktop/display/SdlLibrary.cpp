#include "desktop/display/SdlLibrary.h"

#include "desktop/display/wayland/WaylandLog.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace wp {

SdlLibrary::SdlLibrary(Use use) {
    // Sensors are read once a frame; left to SDL they would wake the hidden wallpaper every
    // millisecond.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_SENSORS, "0");
    // A wallpaper never keeps the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (use == Use::BesideBackground) {
        // SDL's signal handlers would only queue an event nobody waits for here.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The settings window is the only SDL window: closing it ends nothing but itself.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // The settings window opens on the compositor the background is on, not through
        // Xwayland (unless SDL_VIDEODRIVER says otherwise).
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        // No sensor subsystem is no sensors: the pointer stands in for the tilt then.
        if (SDL_Init(SDL_INIT_SENSOR) != 0)
            SDL_Init(0);
        return;
    }
    // The click that focuses the window is a tap too, above all on the desktop.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Mouse and touch stay apart: the touch package makes a finger of the mouse itself.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    const char* noDisplay = "no display to show the wallpaper on (set DISPLAY or "
                            "WAYLAND_DISPLAY); `wallpaper render` draws frames without one";
    const bool driverChosen = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    // SDL tries Wayland even where it cannot work, and libwayland then says so on standard
    // error before our own message: there X11 alone is tried.
    const char* x11 = std::getenv("DISPLAY");
    const bool x11Only = !driverChosen && !WaylandUnreachableReason().empty();
    if (x11Only) {
        if (x11 == nullptr || x11[0] == '\0')
            throw std::runtime_error(noDisplay);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    // Without sensors the pointer stands in for the tilt.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_SENSOR) != 0 &&
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (x11Only)
            throw std::runtime_error(std::string("cannot open the X display ") + x11);
        throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
    }
    // With no display SDL falls back to drivers that show nothing; a wallpaper nobody sees
    // would only burn CPU, unless someone asked for exactly that.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && !driverChosen) {
        SDL_Quit();
        throw std::runtime_error(noDisplay);
    }
}

SdlLibrary::~SdlLibrary() {
    SDL_Quit();
}

void SdlLibrary::NeedVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("cannot open the settings window: ") +
                                 SDL_GetError());
}

} // namespace wp
