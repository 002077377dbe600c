// `wallpaper ctl`: reaches the running desktop background of this display through its
// control socket, and the single-instance rule of `run --desktop`, which uses the same
// socket: a second desktop background asks the first to open its settings screen.
#pragma once

#include "desktop/control/ControlSocket.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace CLI {
class App;
}

namespace wp {

// A command the running wallpaper answers, with what it does (for --help and the manual).
struct ControlCommandInfo {
    const char* name;
    const char* summary;
};
// Every one, in the order --help lists them.
std::span<const ControlCommandInfo> ControlCommands();

struct ControlRequest {
    std::string command; // one of ControlCommands()
    std::string value;   // quality's QUALITY; the other commands take none
    std::optional<std::string> output; // one monitor's wallpaper; nullopt: the display's
    double timeoutSeconds = 5;
    // Where the sockets are and which display: empty means from the environment.
    std::filesystem::path directory;
    std::optional<std::string> display;
};

// Sends the command to every wallpaper it names (one, or each monitor's) and prints each
// answer on out: status as one JSON object a line, the others as a short sentence.
// Returns 0 when every wallpaper did it, 1 when none runs (a clear message on err) or one
// refused or failed, 2 for an unknown command.
int RunControlCommand(const ControlRequest& request, std::ostream& out, std::ostream& err);

// Registers `ctl` on app.
void AddControlCommand(CLI::App& app);

// For `run --desktop`. Listens on the control socket of this display (or of output),
// returned in socket. When another desktop background runs there, asks it to open its
// settings screen, says so on err and sets exitCode (0 when it answered, 1 otherwise);
// the caller then exits with it. A socket that cannot be made is reported on err and the
// wallpaper runs without one.
struct DesktopClaim {
    std::unique_ptr<ControlSocket> socket;
    std::optional<int> exitCode;
};
DesktopClaim ClaimDesktop(const std::optional<std::string>& output, ControlSocket::Options options,
                          std::ostream& err);

// For `run --desktop` on every monitor: the display's lock, held while the wallpapers of its
// monitors run (each with a socket of its own). When another holds it, its settings screen
// opens as with ClaimDesktop and exitCode is set. A lock that cannot be taken is reported
// and the desktop runs without it.
struct DisplayClaim {
    std::unique_ptr<ControlLock> lock;
    std::optional<int> exitCode;
};
DisplayClaim ClaimDisplay(std::ostream& err);

} // namespace wp
