// The scene a `wallpaper run` shows, made the same way by every display server's loop: the
// session on the drawable's size, the lease that says whether this process rotates the
// themes, the load problems echoed, and the sensors announced.
#pragma once

#include "desktop/run/ThemeTimerLease.h"
#include "desktop/session/Session.h"

#include <glm/vec2.hpp>

#include <iosfwd>
#include <memory>
#include <string>

namespace wp {

struct RunRequest;
class Sensors;

struct RunScene {
    // Declared before the session, so the session (which asks the lease) goes first.
    std::unique_ptr<ThemeTimerLease> themeLease; // nullptr: no file behind the store
    std::unique_ptr<Session> session;
    std::string usageError; // not empty: the scene cannot run (bad file, no camera)
};

RunScene StartRunScene(const RunRequest& request, glm::ivec2 drawablePx, Sensors& sensors,
                       std::ostream& err);

} // namespace wp
