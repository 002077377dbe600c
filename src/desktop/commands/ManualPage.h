// The manual page, written from the program's own command tree, control commands and
// preference key table, so it says what this build does: every command and option as --help
// has it, plus the files, environment, exit statuses and examples.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace wp {

// Writes wallpaper(1) in roff to out: what program holds once every command is added.
void WriteManualPage(const CLI::App& program, std::string_view version, std::ostream& out);

// Text for roff: backslashes, leading dots and quotes escaped, dashes as \-, and `code` in
// bold.
std::string RoffText(std::string_view text);

// Adds the hidden --manual-page flag to program: it writes the page to standard output and
// ends the parse successfully. The build makes wallpaper.1 with it.
void AddManualPageFlag(CLI::App& program, std::string version);

} // namespace wp
