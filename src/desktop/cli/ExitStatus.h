// The exit statuses the program shares with what starts it (the session's autostart, the
// systemd user unit, scripts), as --help and the manual list them.
#pragma once

namespace wp {

inline constexpr int kExitFailure = 1; // a failure while running
inline constexpr int kExitUsage = 2;   // bad usage: the same command would fail again
// This desktop cannot have the wallpaper as its background (a Wayland compositor without the
// layer shell): a restart would fail alike, so the systemd user unit does not restart on it.
inline constexpr int kExitNoBackground = 3;

} // namespace wp
