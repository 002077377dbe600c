// `wallpaper gradients`: the trail gradient catalogue's names, a picture of it, and the
// export text of one entry exactly as the scene manager writes it to the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace wp {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // rows top to bottom, 4 bytes a pixel
};

// Every catalogue entry as a numbered, named swatch with dots at its colour keys, on the
// wallpaper's default background. Drawn on the CPU, so the same on every machine.
RgbaImage DrawGradientSheet();

// The log lines that Manager::GetColors writes once catalogue entry index is installed on
// an emitter. Throws std::out_of_range for an index outside the catalogue.
std::vector<std::string> ExportGradient(std::int32_t index);

struct GradientsRequest {
    std::filesystem::path sheet;             // write the sheet here (PNG); empty: no sheet
    std::optional<std::int32_t> exportIndex; // print this entry's export text
    bool list = false;                       // print every entry's number and name
};

// 0 on success, 2 for bad usage (nothing asked for, an index outside 0..40), 1 when the
// sheet cannot be written. The list (number, tab, name a line) and then the export text go
// to out, one log line a line.
int RunGradientsCommand(const GradientsRequest& request, std::ostream& out, std::ostream& err);

// Registers `gradients` on app.
void AddGradientsCommand(CLI::App& app);

} // namespace wp
