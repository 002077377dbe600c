// Where the wallpaper keeps its preference file on Linux.
#pragma once

#include <filesystem>
#include <string_view>

namespace wp {

// $XDG_CONFIG_HOME/livewallpaper/preferences.xml, or ~/.config/livewallpaper/preferences.xml
// when XDG_CONFIG_HOME is unset, empty or not absolute. The home directory is $HOME, or
// the account's when HOME is unset or empty; throws std::runtime_error when neither is known.
std::filesystem::path DefaultPreferencePath();

// The preference file of one monitor, beside main: preferences.xml and HDMI-1 give
// preferences.HDMI-1.xml. Characters of the monitor's name other than letters, digits and
// ".-_" become '_', so a name never reaches another folder.
std::filesystem::path MonitorPreferencePath(const std::filesystem::path& main,
                                            std::string_view output);

// Gives target the settings of main the first time: when target is missing and main exists,
// main's bytes appear at target whole (written aside, then linked into place, so a reader
// never sees half a file and an existing target is never replaced). Returns whether it
// copied. Throws std::runtime_error naming the file that cannot be read or written.
bool SeedPreferenceFile(const std::filesystem::path& main, const std::filesystem::path& target);

} // namespace wp
