// `wallpaper simulate`: runs the wallpaper headless at a fixed step without drawing,
// applies an events file frame by frame and writes the state as JSON. The same options
// give the same dump on every machine.
#pragma once

#include "desktop/session/CommandCommon.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>

namespace CLI {
class App;
}

namespace wp {

struct SimulateRequest : HeadlessRequest {
    std::int64_t frames = 1;          // frames to run, 0 or more
    std::filesystem::path dump = "-"; // "-": standard output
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
