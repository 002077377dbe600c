// `wallpaper run` (and plain `wallpaper`): the live wallpaper in a window, full screen, or as
// the desktop background (X11, or Wayland's layer shell). Paces frames to the engine's
// frame-rate target, stops simulating and drawing while hidden, follows edits of the
// preference file, and opens the settings screen on the wallpaper's multi-tap.
#pragma once

#include "render/QualityChoice.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace wp {

struct RunRequest {
    glm::ivec2 size{540, 960}; // window pixels, each 1..16384; ignored on the desktop
    bool fullscreen = false;
    bool desktop = false; // the desktop background: below all others, covering the screen
    // With desktop: the background on this monitor only. nullopt: one wallpaper process per
    // monitor, each run with this set.
    std::optional<std::string> output;
    bool preview = false;  // the host's preview flag
    bool showFps = false;  // add the frame-time readout
    bool settings = false; // open the settings screen at start, whatever the taps say
    std::optional<std::filesystem::path> prefs; // the store, read and written; nullopt: default
    // With desktop: each monitor's wallpaper reads and writes its own file beside prefs
    // (MonitorPreferencePath), seeded from it the first time.
    bool prefsPerMonitor = false;
    std::optional<std::filesystem::path> scene; // nullopt: the embedded default scene
    std::optional<std::uint64_t> seed;          // nullopt: a new one every run
    std::string notice; // shown on top of the settings screen; empty: none
    std::optional<QualityChoice> quality; // nullopt: the stored setting's
};

// Runs until the window closes, SIGINT or SIGTERM. Returns 0 on a clean exit, 2 for bad
// usage (a bad size, an unreadable or invalid scene file, a scene without a camera, an
// --output no monitor has), 3 for --desktop where the desktop cannot have a background (a
// Wayland compositor without the layer shell; with --settings the settings open in a window
// instead) and 1 for other failures (no display, no OpenGL ES 3.0). Diagnostics and the
// wallpaper's warnings and errors go to err.
int RunRunCommand(const RunRequest& request, std::ostream& err);

// Registers `run` on app.
void AddRunCommand(CLI::App& app);

} // namespace wp
