// Where the wallpaper keeps its preference file on Linux.
#pragma once

#include <filesystem>

namespace wp {

// $XDG_CONFIG_HOME/livewallpaper/preferences.xml, or ~/.config/livewallpaper/preferences.xml
// when XDG_CONFIG_HOME is unset, empty or not absolute. The home directory is $HOME, or
// the account's when HOME is unset or empty; throws std::runtime_error when neither is known.
std::filesystem::path DefaultPreferencePath();

} // namespace wp
