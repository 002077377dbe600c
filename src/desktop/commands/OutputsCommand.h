// `wallpaper outputs`: the monitors a desktop background can be on, one a line (name, size,
// position, orientation, primary), or as JSON; the names are what `run --desktop --output`
// takes.
#pragma once

#include "desktop/display/Outputs.h"

#include <iosfwd>
#include <vector>

namespace CLI {
class App;
}

namespace wp {

// "DP-1 1920x1080+0+0 landscape primary" lines.
void PrintOutputs(const std::vector<OutputInfo>& outputs, std::ostream& out);
// [{"name": "DP-1", "x": 0, "y": 0, "width": 1920, "height": 1080,
//   "orientation": "landscape", "primary": true}, ...]
void PrintOutputsJson(const std::vector<OutputInfo>& outputs, std::ostream& out);

// Registers `outputs` on app.
void AddOutputsCommand(CLI::App& app);

} // namespace wp
