/*
 * Checks that notifications go out through a notify-send program found on PATH, with their text
 * passed on unchanged, and that the "once" variant remembers what it has said in marker files. A
 * test writes a small shell script under that name, points PATH at its directory with PathIs, and
 * then looks at the return value and at what the script left behind.
 */
#include "desktop/supervise/DesktopNotification.h"

#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace wp {
namespace {

// PATH set to one directory for the test's length.
class PathIs {
public:
    explicit PathIs(const std::filesystem::path& dir) {
        if (const char* path = std::getenv("PATH"))
            saved_ = path;
        ::setenv("PATH", dir.c_str(), 1);
    }
    // Puts the old value back, so later tests in this process find their programs again.
    ~PathIs() { ::setenv("PATH", saved_.c_str(), 1); }
    // A copy would restore PATH a second time, and too early.
    PathIs(const PathIs&) = delete;
    PathIs& operator=(const PathIs&) = delete;

private:
    std::string saved_;
};

TEST(DesktopNotificationTest, RunsNotifySendWithoutAShellOrSaysItCannot) {
    const test::PreferenceTestDir dir;
    const auto out = dir.path() / "args";
    const auto script = dir.path() / "notify-send";
    // Each argument on its own line, as notify-send received it.
    test::WriteFileInPlace(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.string() +
                                       ".part\" && /bin/mv \"" + out.string() + ".part\" \"" +
                                       out.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        const PathIs path(dir.path());
        // Text a shell would expand or split stays as it is.
        ASSERT_TRUE(SendDesktopNotification("-Settings $(touch x) `id`", "a;b | c\n'd'"));
    }
    // Waits for the script's output for up to 5 seconds, 500 tries of 10 ms, since the script may
    // still be running when the call returns.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The "--" ends the options, so a summary that begins with a dash is taken as text. The
    // newline inside the body accounts for the extra line.
    EXPECT_EQ(test::ReadFile(out),
              "--app-name=wallpaper\n--\n-Settings $(touch x) `id`\na;b | c\n'd'\n");
    // Had a shell expanded the summary, its touch command would have created this file in the
    // working directory.
    EXPECT_FALSE(std::filesystem::exists("x"));

    const test::PreferenceTestDir empty;
    const PathIs path(empty.path());
    EXPECT_FALSE(SendDesktopNotification("summary", "body"));
}

TEST(DesktopNotificationTest, SendsOnceALoginAndAgainWhenItCouldNotBeSent) {
    const test::PreferenceTestDir dir;
    const auto script = dir.path() / "bin" / "notify-send";
    std::filesystem::create_directory(dir.path() / "bin");
    const auto markers = dir.path() / "runtime";
    std::filesystem::create_directory(markers);
    {
        // No notify-send: nothing is sent, and nothing marks it as said.
        const PathIs path(dir.path() / "bin");
        EXPECT_FALSE(SendDesktopNotificationOnce(markers, "no-background", "s", "b"));
    }
    test::WriteFileInPlace(script, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const PathIs path(dir.path() / "bin");
    // Sent although the first attempt used the same marker name, which shows that the failed
    // attempt left no marker.
    EXPECT_TRUE(SendDesktopNotificationOnce(markers, "no-background", "s", "b"));
    EXPECT_FALSE(SendDesktopNotificationOnce(markers, "no-background", "s", "b"));
    // Markers are kept by name, so another notice is not held back by this one.
    EXPECT_TRUE(SendDesktopNotificationOnce(markers, "other", "s", "b"));
    std::filesystem::remove(markers / "no-background.noticed"); // a new login
    EXPECT_TRUE(SendDesktopNotificationOnce(markers, "no-background", "s", "b"));
}

} // namespace
} // namespace wp
