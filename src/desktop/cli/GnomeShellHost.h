// The desktop background on GNOME under Wayland, which has no layer shell: the wallpaper's
// own window, titled for its monitor, becomes that monitor's background through the GNOME
// Shell extension shipped with the program. This side knows the extension's name and asks
// the shell whether the extension runs; and which desktop the session is (GNOME, KDE).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wp {

inline constexpr const char* kGnomeExtensionUuid = "livewallpaper@localhost";

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names the desktop; null is no.
bool IsCurrentDesktop(const char* xdgCurrentDesktop, std::string_view desktop);
bool IsGnomeDesktop(const char* xdgCurrentDesktop);
// The same for this process's environment: GNOME, and KDE Plasma.
bool IsGnomeSession();
bool IsKdeSession();

// The extension's state as the shell reports it (org.gnome.Shell.Extensions): nullopt when
// it runs, else what keeps the background away and the command that mends it, for the user.
std::optional<std::string> WhyNoGnomeBackground();

// What the shell's GetExtensionInfo printed (gdbus's text form) says, as above; gdbusOk is
// whether the call succeeded at all. Public for the tests.
std::optional<std::string> GnomeExtensionProblem(bool gdbusOk, std::string_view info);

// Turns the extension on through the shell (EnableExtension, which also adds it to
// org.gnome.shell enabled-extensions). Returns an empty string, or why it failed.
std::string EnableGnomeExtension();

} // namespace wp
