/*
 * Checks how DefaultPreferencePath picks its directory from the environment: an absolute
 * XDG_CONFIG_HOME first, then HOME, then the account's own home directory. ScopedEnv sets the
 * variables for each case and puts the old values back, so the tests do not affect each other.
 */
#include "prefs/PreferencePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace wp {
namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied, since the setenv or unsetenv below can invalidate the pointer getenv
            // returned.
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as a pointer, not a copy, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PreferencePathTest, FollowsXdgConfigHomeOnlyWhenItIsAbsolute) {
    struct Case {
        const char* xdg; // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/cfg", "/cfg/livewallpaper/preferences.xml"},
        {"/cfg/", "/cfg/livewallpaper/preferences.xml"},
        {nullptr, "/home/u/.config/livewallpaper/preferences.xml"},
        {"", "/home/u/.config/livewallpaper/preferences.xml"},
        {"relative/cfg", "/home/u/.config/livewallpaper/preferences.xml"},
    };
    const ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(DefaultPreferencePath().lexically_normal(), std::filesystem::path(c.expected));
    }
}

// The exact path depends on the account running the test, so only its shape is checked.
TEST(PreferencePathTest, WithoutHomeUsesTheAccountsHomeDirectory) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    const ScopedEnv home("HOME", nullptr);
    const std::filesystem::path path = DefaultPreferencePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "preferences.xml");
    EXPECT_EQ(path.parent_path().parent_path().filename(), ".config");
}

} // namespace
} // namespace wp
