/*
 * Checks where preferences are stored: the default path derived from the environment, the
 * per-monitor path derived from the main one, and the one-time copy that seeds a monitor's file.
 * The path tests compare strings under temporarily changed environment variables, while the
 * seeding test works on real files in its own directory. The environment belongs to the whole
 * process, so each change has to be undone before the next case or test.
 */
#include "prefs/PreferencePath.h"

#include "prefs/PreferenceTestDir.h"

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
            // Copied into a string because the pointer from getenv may stop being valid once
            // setenv or unsetenv runs.
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Not copied, so the name must outlive the object; the tests pass string literals.
    const char* name_;
    // Empty means the variable was unset, which the destructor restores differently from one set
    // to "".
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

TEST(PreferencePathTest, WithoutHomeUsesTheAccountsHomeDirectory) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    const ScopedEnv home("HOME", nullptr);
    // The home directory depends on the machine, so only the shape of the path can be checked.
    const std::filesystem::path path = DefaultPreferencePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "preferences.xml");
    EXPECT_EQ(path.parent_path().parent_path().filename(), ".config");
}

TEST(PreferencePathTest, AMonitorsFileSitsBesideTheMainOneUnderAPlainName) {
    struct Case {
        const char* main;
        const char* output;
        const char* file;
    };
    // The output name goes between stem and extension. Slashes become underscores, so
    // "../../etc/x" yields ".._.._etc_x" and stays in the same directory; ".." and "" both become
    // "_".
    const Case cases[] = {
        {"/c/livewallpaper/preferences.xml", "HDMI-1", "/c/livewallpaper/preferences.HDMI-1.xml"},
        {"/c/a.xml", "DP-2", "/c/a.DP-2.xml"},
        {"/c/a.xml", "../../etc/x", "/c/a..._.._etc_x.xml"},
        {"/c/a.xml", "..", "/c/a._.xml"},
        {"/c/a.xml", "", "/c/a._.xml"},
        {"p", "left", "p.left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(MonitorPreferencePath(c.main, c.output).string(), c.file);
    }
}

TEST(PreferencePathTest, AMonitorsFileIsSeededFromTheMainOneOnlyTheFirstTime) {
    const test::PreferenceTestDir dir;
    const auto main = dir.path() / "preferences.xml";
    const auto left = MonitorPreferencePath(main, "left");
    // No main file: the monitor starts from defaults, and nothing is made.
    EXPECT_FALSE(SeedPreferenceFile(main, left));
    EXPECT_FALSE(std::filesystem::exists(left));

    test::WriteFileInPlace(main, "<map><string name=\"FPS_key\">30</string></map>");
    EXPECT_TRUE(SeedPreferenceFile(main, left));
    EXPECT_EQ(test::ReadFile(left), test::ReadFile(main));
    // Once the monitor has its own file, neither an edit of the main one nor a restart
    // touches it.
    test::WriteFileInPlace(left, "<map/>");
    // The main file now differs from both the seed and the monitor's file, so a second copy would
    // show.
    test::WriteFileInPlace(main, "<map><string name=\"FPS_key\">20</string></map>");
    EXPECT_FALSE(SeedPreferenceFile(main, left));
    EXPECT_EQ(test::ReadFile(left), "<map/>");
    // Nothing is left aside.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // Just the main file and the monitor's; a leftover temporary would make three.
    EXPECT_EQ(files, 2);
}

} // namespace
} // namespace wp
