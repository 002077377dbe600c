// `wallpaper run --desktop` without --output: one wallpaper process per monitor
// (`run --desktop --output NAME` with the user's other options), kept by a Supervisor,
// following the monitors through the display server's OutputWatcher until SIGINT or
// SIGTERM, which end every wallpaper cleanly.
#pragma once

#include "desktop/display/Outputs.h"

#include <iosfwd>

namespace wp {

// Returns what the program exits with: 0 after SIGINT or SIGTERM, 1 when the monitors
// cannot be listed or every wallpaper was given up on, 2 when the wallpapers reported bad
// usage.
int RunDesktopSupervisor(DisplayServer server, std::ostream& err);

// In a wallpaper the supervisor started: asks for SIGTERM when the supervisor ends, so a
// supervisor that was killed leaves no wallpaper behind. Does nothing in one started by
// hand. Call early, before SDL takes SIGTERM over (it turns it into a quit then).
void EndWithSupervisor();

} // namespace wp
