// `wallpaper run --desktop` on Wayland: the wallpaper on the background layer of one output,
// drawn when the compositor's frame callbacks ask for frames (capped by the frame-rate
// target) and asleep while they stay away, with pointer and touch taps reaching it and the
// settings screen opening in a window of its own.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace wp {

struct RunRequest;

// Runs until SIGINT, SIGTERM or the output going away. Returns 0 on a clean exit, 2 for bad
// usage (scene, unknown output) and 1 for failures, among them a compositor without the
// layer shell (the message says what works there).
int RunWaylandDesktop(const RunRequest& request, std::ostream& err);

// nullopt when the compositor named by WAYLAND_DISPLAY can have the background; otherwise
// why not, for the user: it has no layer shell (and what works there instead), or it cannot
// be reached. Asked once before one wallpaper per output is started.
std::optional<std::string> WhyNoWaylandDesktop();

} // namespace wp
