// `wallpaper autostart on|off|status`: whether the desktop background starts with the
// user's session, through the user's XDG autostart folder or, where systemd runs the
// graphical session, the systemd user unit; on GNOME `on` also turns on the shell's
// extension that shows the background. Touches only the user's own files, units and shell.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace wp {

inline constexpr const char* kAutostartEntryName = "livewallpaper.desktop";
inline constexpr const char* kUserUnitName = "livewallpaper.service";

// Where autostart looks; each from the environment in AddAutostartCommand, set in tests.
struct AutostartPlaces {
    std::filesystem::path configHome;              // $XDG_CONFIG_HOME or ~/.config
    std::vector<std::filesystem::path> configDirs; // $XDG_CONFIG_DIRS or /etc/xdg
    std::filesystem::path program;                 // what the user's entry starts
    // Run without a shell; empty, or a program that cannot run: no systemd session.
    std::filesystem::path systemctl;
    // On GNOME: turns the shell's extension that shows the background on; returns "" or
    // why it failed. Empty: not a GNOME session.
    std::function<std::string()> enableGnomeExtension;
};

// The places of this process: the environment's folders, this program, systemctl on PATH.
AutostartPlaces AutostartPlacesFromEnvironment();

// The Exec= value that runs program with args, quoted as desktop entries require. Throws
// std::invalid_argument for a path with a control character, which no entry can hold.
std::string DesktopEntryExec(const std::filesystem::path& program, const std::string& args);

// action is on, off or status. Prints one line on out ("on: ..." or "off: ..."). Returns 0,
// 1 when a file or systemctl fails (said on err), 2 for an unknown action.
int RunAutostartCommand(const std::string& action, const AutostartPlaces& places, std::ostream& out,
                        std::ostream& err);

// Registers `autostart` on app.
void AddAutostartCommand(CLI::App& app);

} // namespace wp
