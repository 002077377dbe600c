/*
 * Finds out whether GNOME Shell can show the wallpaper as the desktop background, by running gdbus
 * and reading the text it prints. WhyNoGnomeBackground and EnableGnomeExtension both extend a copy
 * of one shared argument prefix with a method name and the quoted extension name. The first passes
 * the exit code and output on to GnomeExtensionProblem, which runs nothing itself and only turns
 * them into a verdict. The desktop checks stand apart from this and read only XDG_CURRENT_DESKTOP.
 */
#include "desktop/cli/GnomeShellHost.h"

#include "desktop/cli/ProgramRun.h"

#include <cstdlib>
#include <regex>

namespace wp {

namespace {

// The shell's own extension interface (org.gnome.Shell.Extensions on the shell's name).
const std::vector<std::string> kExtensionsCall = {
    "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell"};

// The extension's name as gdbus reads an argument: a GVariant string.
const std::string kQuotedUuid = std::string("'") + kGnomeExtensionUuid + "'";

std::string EnableCommand() {
    return std::string("`gnome-extensions enable ") + kGnomeExtensionUuid +
           "` (or `wallpaper autostart on`, which also starts the wallpaper with every session)";
}

} // namespace

bool IsCurrentDesktop(const char* xdgCurrentDesktop, std::string_view desktop) {
    if (xdgCurrentDesktop == nullptr)
        return false;
    // Entries are compared whole and with case. For "ubuntu:GNOME" the colon is at 6, "ubuntu"
    // does not match GNOME, 7 characters are dropped, and the remaining "GNOME" matches.
    std::string_view list(xdgCurrentDesktop);
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        // Without a colon this takes the whole rest of the list, so the last entry is compared
        // before the loop ends.
        if (list.substr(0, colon) == desktop)
            return true;
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

bool IsGnomeDesktop(const char* xdgCurrentDesktop) {
    return IsCurrentDesktop(xdgCurrentDesktop, "GNOME");
}

bool IsGnomeSession() {
    return IsGnomeDesktop(std::getenv("XDG_CURRENT_DESKTOP"));
}

bool IsKdeSession() {
    return IsCurrentDesktop(std::getenv("XDG_CURRENT_DESKTOP"), "KDE");
}

std::optional<std::string> GnomeExtensionProblem(bool gdbusOk, std::string_view info) {
    // This comes first because the output of a failed call would otherwise read as an extension
    // that is not installed.
    if (!gdbusOk)
        return std::string("GNOME Shell does not answer about its extensions (gdbus call to "
                           "org.gnome.Shell.Extensions failed), so the background cannot be "
                           "shown; the wallpaper runs in a window: `wallpaper run`");
    // gdbus prints the dictionary as ({'uuid': <'...'>, 'state': <1.0>, ...},), or an empty
    // one for an extension the shell does not know.
    static const std::regex stateEntry(R"('state': <([0-9]+)(\.[0-9]*)?>)");
    // The match holds iterators into info rather than copies, so info's text must stay alive until
    // the number is taken out.
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(info.begin(), info.end(), match, stateEntry))
        return std::string("GNOME Shell has no ") + kGnomeExtensionUuid +
               " extension, which shows the wallpaper as the background: install the "
               "program's package (or `cmake --install`, into the system's "
               "share/gnome-shell/extensions), log out and in, then turn it on with " +
               EnableCommand();
    // Only the digits before the point are captured: 'state': <1.0> gives "1", hence 1.
    const int state = std::stoi(match[1].str());
    switch (state) {
    case 1: // enabled
        return std::nullopt;
    case 3: // error
        return std::string("the GNOME Shell extension ") + kGnomeExtensionUuid +
               " failed to start; `journalctl --user -b | grep " + kGnomeExtensionUuid +
               "` shows why";
    case 4: // out of date
        return std::string("the GNOME Shell extension ") + kGnomeExtensionUuid +
               " is not made for this version of GNOME Shell";
    // Every other state counts as off, so a number not listed above also leads to the advice to
    // turn the extension on.
    default:
        return std::string("the GNOME Shell extension that shows the wallpaper as the "
                           "background is off; turn it on with ") +
               EnableCommand();
    }
}

std::optional<std::string> WhyNoGnomeBackground() {
    std::vector<std::string> args = kExtensionsCall;
    args.insert(args.end(),
                {"--method", "org.gnome.Shell.Extensions.GetExtensionInfo", kQuotedUuid});
    const ProgramResult result = RunProgram("gdbus", args, false);
    return GnomeExtensionProblem(result.code == 0, result.output);
}

std::string EnableGnomeExtension() {
    std::vector<std::string> args = kExtensionsCall;
    args.insert(args.end(),
                {"--method", "org.gnome.Shell.Extensions.EnableExtension", kQuotedUuid});
    const ProgramResult result = RunProgram("gdbus", args, true);
    if (result.code != 0)
        return "GNOME Shell did not turn on its " + std::string(kGnomeExtensionUuid) +
               " extension: " + (result.output.empty() ? "gdbus could not run" : result.output);
    // A call that succeeds can still answer no, so the exit code is not enough: the printed reply
    // must contain true.
    if (result.output.find("true") == std::string::npos)
        return "GNOME Shell could not turn on its " + std::string(kGnomeExtensionUuid) +
               " extension (is it installed?)";
    return "";
}

} // namespace wp
