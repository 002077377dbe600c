/*
 * Picks the preference file's location from the environment, falling back to the account database
 * for the home directory.
 */
#include "prefs/PreferencePath.h"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace wp {

namespace {

std::filesystem::path HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* account = ::getpwuid(::getuid());
    if (account != nullptr && account->pw_dir != nullptr && *account->pw_dir != '\0') {
        // The returned path copies pw_dir, which lies in storage that a later getpwuid call may
        // overwrite.
        return account->pw_dir;
    }
    throw std::runtime_error("cannot find the preference file: HOME is not set and the "
                             "account has no home directory");
}

} // namespace

std::filesystem::path DefaultPreferencePath() {
    const std::filesystem::path leaf = std::filesystem::path("livewallpaper") / "preferences.xml";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty value is not absolute, so this test covers it as well as relative paths.
    if (config != nullptr && std::filesystem::path(config).is_absolute()) {
        return std::filesystem::path(config) / leaf;
    }
    return HomeDirectory() / ".config" / leaf;
}

} // namespace wp
