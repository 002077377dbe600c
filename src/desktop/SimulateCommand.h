// `wallpaper simulate`: runs the wallpaper headless at a fixed step without drawing,
// applies an events file frame by frame and writes the state as JSON. The same options
// give the same dump on every machine.
#pragma once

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

struct SimulateRequest {
    std::optional<std::filesystem::path> scene;  // nullopt: the embedded default scene
    std::optional<std::filesystem::path> prefs;  // read into memory, never written
    std::optional<std::filesystem::path> events; // the events file applied frame by frame
    std::int64_t frames = 1;                     // frames to run, 0 or more
    double dtSeconds = 1.0 / 60.0;               // the fixed step, seconds a frame, > 0
    std::uint64_t seed = 1;                      // the engine's random seed
    glm::ivec2 size{1080, 1920};                 // screen pixels, each 1..16384
    std::string clock = "2025-01-01T12:00:00";   // the local wall clock at the first frame
    bool gyroscope = true;                       // false: a device without one
    std::filesystem::path dump = "-";            // "-": standard output
};

// Runs one request and writes the dump: the engine's state after the frames, then the
// options of the run under "run". Returns 0 on success, 2 for bad usage (a bad
// option value, an unreadable or invalid scene, preference or events file) and 1 when the
// dump cannot be written. The dump goes to out for "-"; diagnostics and the engine's
// warnings and errors to err.
int RunSimulateCommand(const SimulateRequest& request, std::ostream& out, std::ostream& err);

// Registers `simulate` on app.
void AddSimulateCommand(CLI::App& app);

} // namespace wp
