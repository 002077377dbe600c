// How the program reports a command line it cannot take: one line on err that starts with
// "wallpaper COMMAND:", says what was wrong and, for a mistyped command or option, the one
// that was probably meant. Help and version print as the command-line library prints them.
#pragma once

#include <iosfwd>

namespace CLI {
class App;
class ParseError;
} // namespace CLI

namespace wp {

// Reports error, thrown while program parsed, and returns the exit code: 0 for help and
// version, 2 (bad usage) for everything else.
int ReportParseError(const CLI::App& program, const CLI::ParseError& error, std::ostream& out,
                     std::ostream& err);

} // namespace wp
