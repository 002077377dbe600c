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
// usage (scene, unknown output), 3 for a compositor without the layer shell (the message
// says what works there) and 1 for other failures.
int RunWaylandDesktop(const RunRequest& request, std::ostream& err);

struct NoWaylandDesktop {
    std::string why; // for the user: what is missing and what works there instead
    int exitCode;    // 3: the compositor cannot have a background; 1: it cannot be reached
};

// nullopt when the compositor named by WAYLAND_DISPLAY can have the background; otherwise
// why not. Asked once before one wallpaper per output is started.
std::optional<NoWaylandDesktop> WhyNoWaylandDesktop();

} // namespace wp
