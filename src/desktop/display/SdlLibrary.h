// SDL from SDL_Init to SDL_Quit, set up for how the host uses it: for the wallpaper's own
// window (video and events; SDL turns SIGINT and SIGTERM into SDL_QUIT, which ends the loop
// like closing the window does), or beside a background whose surface, input and GL context
// are the display server's own (SDL then serves the motion sensors and the settings window
// only, and the host catches the stop signals itself).
#pragma once

namespace wp {

class SdlLibrary {
public:
    enum class Use {
        Window,           // the wallpaper is an SDL window
        BesideBackground, // sensors now, video only once a settings window opens
    };

    // Throws std::runtime_error when a window is wanted and there is no display to show it on.
    explicit SdlLibrary(Use use);
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

    // SDL's own connection to the display, made the first time a window is needed, so a
    // background whose settings never open has no second connection. Throws
    // std::runtime_error when it cannot be made.
    void NeedVideo();
};

} // namespace wp
