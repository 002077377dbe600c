// A desktop notification for what the user must know while nobody reads standard error (a
// wallpaper started at login): sent through notify-send where it is installed. Linux only.
#pragma once

#include <string>

namespace wp {

// Runs `notify-send --app-name=wallpaper -- SUMMARY BODY` from PATH, directly (no shell),
// and does not wait for it. False when it could not be started (no notify-send).
bool SendDesktopNotification(const std::string& summary, const std::string& body);

} // namespace wp
