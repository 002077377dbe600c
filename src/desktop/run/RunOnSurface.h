// What every native host's `wallpaper run` does once its surface is up: the renderer, the
// one run loop with its services (the control socket and the battery, the preference
// follower, the theme timer's lease), the load problem told, and the loop driven on the
// surface until it ends. A host differs only in the surface it makes.
#pragma once

#include "render/QualityChoice.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace wp {

class BlockingSurface;
class ControlSocket;
class ShellBackgroundSurface;
struct RunScene;

struct SurfaceRun {
    std::unique_ptr<ControlSocket> controlSocket; // null: no control socket
    std::optional<std::string> output;            // the monitor, for `ctl status`
    std::string notice;                           // on top of the settings screen
    bool openSettings = false;                    // at start, whatever the taps say
    std::optional<QualityChoice> quality;         // `run --quality`; nullopt: the setting's
    // The surface again, when it is the window GNOME Shell shows as the background: what
    // the shell says over the control socket reaches it.
    ShellBackgroundSurface* shellBackground = nullptr;
};

// Runs until the loop ends (the surface closes, a stop signal, `ctl stop`). The surface's
// GL context must be current. Throws std::runtime_error for failures while running;
// warnings go to err until the wallpaper's log takes them.
void RunOnSurface(BlockingSurface& surface, RunScene& scene, SurfaceRun run, std::ostream& err);

} // namespace wp
