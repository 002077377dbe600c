/*
 * Turns the start of the desktop background at login on or off, or reports it. There are two ways
 * to start it, a systemd user unit and an XDG autostart entry, and RunAutostartCommand reads the
 * state of both before it changes either. Turning it on picks one of them and switches the other
 * off where needed; turning it off deals with both. The folders, program paths and GNOME hook come
 * in through AutostartPlaces, so the logic itself does not look at the environment for them.
 */
#include "desktop/commands/AutostartCommand.h"

#include "desktop/cli/GnomeShellHost.h"
#include "desktop/cli/NearestName.h"
#include "desktop/cli/ProgramRun.h"
#include "prefs/PreferencePath.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace wp {

namespace fs = std::filesystem;

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;
// Text without a newline comes back whole, as find then returns npos.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

struct SystemdState {
    bool session = false;     // systemd runs the graphical session
    bool unitKnown = false;   // the user unit is installed
    bool unitEnabled = false; // and starts with the session
};

// Without a systemctl path all flags stay false, which sends "on" to the XDG entry.
SystemdState QuerySystemd(const fs::path& systemctl) {
    SystemdState state;
    if (systemctl.empty())
        return state;
    state.session =
        RunProgram(systemctl, {"--user", "is-active", "--quiet", "graphical-session.target"}, false)
            .code == 0;
    // The printed word is used instead of the exit code, because is-enabled also fails for a unit
    // that is installed but disabled.
    const std::string unit =
        FirstLine(RunProgram(systemctl, {"--user", "is-enabled", kUserUnitName}, false).output);
    state.unitEnabled = unit == "enabled" || unit == "enabled-runtime";
    // A masked unit counts as known, so "on" tries to enable it and reports systemctl's refusal
    // instead of quietly writing an XDG entry. Any other word, or no output, leaves the unit
    // unknown.
    state.unitKnown = state.unitEnabled || unit == "disabled" || unit == "linked" ||
                      unit == "linked-runtime" || unit == "masked" || unit == "masked-runtime";
    return state;
}

// An entry counts as off when it is hidden or GNOME's own switch turned it off.
bool EntryTurnedOff(const fs::path& entry) {
    // An entry that cannot be opened yields no lines and so counts as not turned off.
    std::ifstream in(entry);
    std::string line;
    bool inEntry = false;
    bool off = false;
    while (std::getline(in, line)) {
        // Files with CRLF line ends would otherwise match neither the group header nor the keys.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('[')) {
            // Keys count only inside the main group; the same key under another header, such as a
            // desktop action, is ignored.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false"))
            off = true;
    }
    return off;
}

// The error_code form makes an unreadable folder count as "not there" instead of throwing.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

struct XdgState {
    fs::path userEntry;
    bool userExists = false;
    bool userOff = false;
    std::optional<fs::path> systemEntry; // the first in the system folders; nullopt: none
    bool systemOff = false;

    // A user entry replaces the system entry of the same name entirely, even when it only serves
    // to hide it, so the system one matters only if there is no user entry.
    bool on() const {
        if (userExists)
            return !userOff;
        return systemEntry && !systemOff;
    }
    // Call it only when one of the entries exists, as after on() returned true; otherwise it
    // dereferences an empty optional.
    const fs::path& effective() const { return userExists ? userEntry : *systemEntry; }
};

XdgState QueryXdg(const AutostartPlaces& places) {
    XdgState state;
    state.userEntry = places.configHome / "autostart" / kAutostartEntryName;
    state.userExists = Exists(state.userEntry);
    state.userOff = state.userExists && EntryTurnedOff(state.userEntry);
    // The folders are in order of precedence, so the search stops at the first entry found, even
    // if that one is turned off.
    for (const fs::path& dir : places.configDirs) {
        const fs::path entry = dir / "autostart" / kAutostartEntryName;
        if (Exists(entry)) {
            state.systemEntry = entry;
            state.systemOff = EntryTurnedOff(entry);
            break;
        }
    }
    return state;
}

// Writes the entry whole or not at all; a symlinked entry (a dotfile manager's) is written
// through to its target.
void WriteEntry(const fs::path& entry, const std::string& text) {
    // Renaming onto the link itself would replace the link with a plain file, so the path is
    // resolved first.
    fs::path target = entry;
    std::error_code ec;
    if (fs::is_symlink(entry, ec))
        target = fs::weakly_canonical(entry);
    fs::create_directories(target.parent_path());
    // The temporary file sits beside the target because a rename is atomic only within one file
    // system; the process id keeps two runs from sharing a name.
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                                       std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing first brings out errors such as a full disk while they can still be checked.
        // The block then closes the file before the rename.
        out.flush();
        if (!out) {
            fs::remove(temporary, ec);
            throw std::runtime_error(temporary.string() + ": cannot write");
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        // A separate error code for the cleanup keeps the rename's own error for the message.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error(target.string() + ": cannot write: " + ec.message());
    }
}

std::string EntryText(const AutostartPlaces& places, bool hidden) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Live Wallpaper\n"
                       "Comment=The animated particle-trail desktop background\n"
                       "Exec=" +
                       DesktopEntryExec(places.program, "run --desktop") +
                       "\n"
                       "Terminal=false\n"
                       "NoDisplay=true\n";
    // Hidden turns off an entry of the same name in the system folders for this user only.
    text += hidden ? "Hidden=true\n" : "X-GNOME-Autostart-enabled=true\n";
    return text;
}

// The XDG entry off for this user: hidden where a system entry would still start it,
// removed otherwise.
void TurnOffXdg(const AutostartPlaces& places, const XdgState& xdg) {
    // If the system entry is already off, removing the user's is enough, since the system one then
    // applies and starts nothing. With neither entry present there is nothing to do.
    if (xdg.systemEntry && !xdg.systemOff) {
        WriteEntry(xdg.userEntry, EntryText(places, true));
    } else if (xdg.userExists) {
        fs::remove(xdg.userEntry);
    }
}

bool RunSystemctl(const AutostartPlaces& places, const std::string& verb, std::ostream& err) {
    // Standard error is captured along with the output so that the first line of systemctl's
    // complaint can be quoted.
    const ProgramResult result =
        RunProgram(places.systemctl, {"--user", verb, kUserUnitName}, true);
    if (result.code == 0)
        return true;
    // A code of -1 means there was no normal exit, so no exit number is printed.
    err << "wallpaper autostart: systemctl --user " << verb << " " << kUserUnitName << " failed"
        << (result.code >= 0 ? " (exit " + std::to_string(result.code) + ")" : "")
        << (result.output.empty() ? std::string() : ": " + FirstLine(result.output)) << '\n';
    return false;
}

// Returns an empty path when nothing executable is found, which QuerySystemd takes as "no
// systemd".
fs::path FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty and relative PATH entries depend on the current folder, so they are skipped.
        if (dir.empty() || dir[0] != '/')
            continue;
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

AutostartPlaces AutostartPlacesFromEnvironment() {
    AutostartPlaces places;
    // The preference file lives in the configuration home's livewallpaper folder.
    places.configHome = DefaultPreferencePath().parent_path().parent_path();
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    // An empty XDG_CONFIG_DIRS counts as unset, and both give /etc/xdg.
    std::istringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        if (!dir.empty() && dir[0] == '/')
            places.configDirs.emplace_back(dir);
    }
    std::error_code ec;
    // The link gives the full path of the running binary, so the entry works even if its folder is
    // not on the PATH at login. The bare name is the fallback when the link cannot be read.
    places.program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        places.program = "wallpaper";
    places.systemctl = FindOnPath("systemctl");
    // Outside GNOME the hook stays unset, and "on" then skips the extension step.
    if (IsGnomeSession())
        places.enableGnomeExtension = EnableGnomeExtension;
    return places;
}

// Builds the value of the Exec key. Only the program path is quoted and escaped; args is appended
// as it stands, so it must already be valid there. For example, /opt/my app/wp with "run
// --desktop" becomes "/opt/my app/wp" run --desktop, with the quotes included.
std::string DesktopEntryExec(const fs::path& program, const std::string& args) {
    const std::string text = program.string();
    static constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
    bool quote = false;
    for (const char c : text) {
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative and pass
        // for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw std::invalid_argument(text + ": a program path with a control character "
                                               "cannot go into a desktop entry");
        // One reserved character anywhere puts the whole path in quotes, so this must be settled
        // before the first character is written.
        quote = quote || kReserved.find(c) != std::string_view::npos;
    }
    std::string exec;
    if (quote)
        exec += '"';
    for (const char c : text) {
        if (c == '%') {
            exec += "%%"; // field codes start with %
        } else if (quote && c == '\\') {
            // The literal is four backslashes in the file: reading the string value halves them to
            // two, and undoing the quoting leaves one.
            exec += "\\\\\\\\"; // escaped for the quoting, then for the string value
        } else if (quote && (c == '"' || c == '`' || c == '$')) {
            // Two backslashes go before the character: $ is stored as \\$, read as \$ and unquoted
            // to $.
            exec += "\\\\";
            exec += c;
        } else {
            exec += c;
        }
    }
    if (quote)
        exec += '"';
    if (!args.empty())
        exec += " " + args;
    return exec;
}

// Returns 0 on success, kUsage for an unknown action and kFailure when a step fails. Exceptions
// from the file work are reported on err rather than passed on.
int RunAutostartCommand(const std::string& action, const AutostartPlaces& places, std::ostream& out,
                        std::ostream& err) {
    if (action != "on" && action != "off" && action != "status") {
        err << "wallpaper autostart: unknown action \"" << action
            << "\"; the actions are on, off and status\n";
        return kUsage;
    }
    try {
        // Both states are snapshots taken before any change; the steps below decide by them and do
        // not read again.
        const SystemdState systemd = QuerySystemd(places.systemctl);
        const XdgState xdg = QueryXdg(places);
        if (action == "status") {
            // The unit is reported first, and an active XDG entry is named as well, so that a
            // double start shows up.
            if (systemd.unitEnabled)
                out << "on: the systemd user unit " << kUserUnitName
                    << " starts the desktop background with the graphical session"
                    << (xdg.on() ? "; so does the autostart entry " + xdg.effective().string()
                                 : std::string())
                    << '\n';
            else if (xdg.on())
                out << "on: the autostart entry " << xdg.effective().string()
                    << " starts the desktop background at login\n";
            else
                out << "off: the desktop background does not start at login\n";
            return 0;
        }
        if (action == "on") {
            // The unit helps only if systemd runs this session and knows the unit; in any other
            // case the XDG entry does the job.
            if (systemd.session && systemd.unitKnown) {
                // Enabling comes before the XDG entry is turned off, so a failure here leaves the
                // earlier way of starting in place.
                if (!systemd.unitEnabled && !RunSystemctl(places, "enable", err))
                    return kFailure;
                // One way to start only: the XDG entry would start a second one.
                if (xdg.on())
                    TurnOffXdg(places, xdg);
                out << "on: the systemd user unit " << kUserUnitName
                    << " starts the desktop background with the graphical session\n";
            } else {
                // This also overwrites a user entry that an earlier "off" left hidden.
                WriteEntry(xdg.userEntry, EntryText(places, false));
                out << "on: the autostart entry " << xdg.userEntry.string()
                    << " starts the desktop background at login\n";
            }
            // GNOME shows the background only through the extension, which stays on in the
            // user's enabled-extensions from now on.
            if (places.enableGnomeExtension) {
                // An empty string means success. On failure the command returns kFailure, but the
                // autostart set up above stays.
                const std::string failed = places.enableGnomeExtension();
                if (!failed.empty()) {
                    err << "wallpaper autostart: " << failed << '\n';
                    return kFailure;
                }
                out << "on: the GNOME Shell extension " << kGnomeExtensionUuid
                    << " shows it as the background\n";
            }
            return 0;
        }
        // The check looks at unitEnabled alone, so the unit is disabled even from a session that
        // systemd does not run. If that fails, the XDG entries are left as they were. The GNOME
        // extension is not touched by "off".
        if (systemd.unitEnabled && !RunSystemctl(places, "disable", err))
            return kFailure;
        TurnOffXdg(places, xdg);
        out << "off: the desktop background does not start at login\n";
        return 0;
    } catch (const std::exception& e) {
        err << "wallpaper autostart: " << e.what() << '\n';
        return kFailure;
    }
}

void AddAutostartCommand(CLI::App& app) {
    // CLI11 keeps a reference to this string and fills it during parsing, after this function has
    // returned; the shared pointer held by the callback keeps it alive.
    auto action = std::make_shared<std::string>();
    CLI::App* autostart = app.add_subcommand(
        "autostart", "Start the desktop background at login, or not: `on` writes your XDG "
                     "autostart entry (or enables the systemd user unit " +
                         std::string(kUserUnitName) +
                         " where systemd runs the graphical session) and, on GNOME, turns on "
                         "GNOME Shell's extension " +
                         std::string(kGnomeExtensionUuid) +
                         " (EnableExtension, which adds it to org.gnome.shell "
                         "enabled-extensions), `off` removes or hides the entry, `status` "
                         "says which starts it");
    autostart->add_option("ACTION", *action, "on, off or status")
        ->required()
        ->check([](const std::string& typed) {
            // CLI11 takes an empty string from a check as acceptance and any other text as the
            // error message.
            return UnknownName("action", typed, {"on", "off", "status"});
        });
    autostart->callback([action] {
        const int code =
            RunAutostartCommand(*action, AutostartPlacesFromEnvironment(), std::cout, std::cerr);
        // Throwing is how a CLI11 callback hands an exit code out of the parse; a plain return
        // would count as success.
        if (code != 0)
            throw CLI::RuntimeError(code);
    });
}

} // namespace wp
