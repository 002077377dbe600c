// A desktop notification for what the user must know while nobody reads standard error (a
// wallpaper started at login): sent through notify-send where it is installed. Linux only.
#pragma once

#include <filesystem>
#include <string>

namespace wp {

// Runs `notify-send --app-name=wallpaper -- SUMMARY BODY` from PATH, directly (no shell),
// and does not wait for it. False when it could not be started (no notify-send).
bool SendDesktopNotification(const std::string& summary, const std::string& body);

// The same, at most once while the marker file KEY.noticed in markerDir stays (markerDir is the
// user's private runtime folder, emptied at logout: once a login). The marker is made only
// when the notification was sent, so a login without notify-send tries again next time.
// False when it was sent before or could not be sent.
bool SendDesktopNotificationOnce(const std::filesystem::path& markerDir, const std::string& key,
                                 const std::string& summary, const std::string& body);

} // namespace wp
