// The wallpaper's window that GNOME Shell shows as a monitor's background through the
// program's extension: a window surface that the shell, not the window, says is seen, and
// whose clicks the shell passes on, since the window itself is hidden and never clicked. The
// extension lets go of the window when it is turned off and takes it again when it is back.
#pragma once

#include "desktop/run/WindowSurface.h"

namespace wp {

class ShellBackgroundSurface final : public WindowSurface {
public:
    // As WindowSurface; window is the one made for the shell (WindowOptions::shellBackground).
    ShellBackgroundSurface(Window& window, Sensors& sensors, WallpaperHost& host, Input& input);

    bool Seen(LoopClock::time_point now, int targetFps) const override;

    // What the extension says over the control socket: whether the monitor's background can
    // be seen (not covered, not locked or blanked, not in the overview).
    void SetShownByShell(bool shown) { shownByShell_ = shown; }
    // A press or release of the primary button on the background, in window coordinates:
    // reaches the wallpaper as the window's own click.
    void PointerFromShell(bool down, int x, int y);
    // Whether the extension holds the window: let go (turned off), it is unmapped, so that
    // nothing of it is left on the desktop, and the wallpaper sleeps; taken again, it shows.
    void SetHeldByShell(bool held);

private:
    Window& window_;
    bool shownByShell_ = true;
};

} // namespace wp
