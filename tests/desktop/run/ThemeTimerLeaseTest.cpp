#include "desktop/run/ThemeTimerLease.h"

#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace wp {
namespace {

using namespace std::chrono_literals;
using Clock = ThemeTimerLease::Clock;

// Each lease opens the lock file anew, so two in one process contend like two processes.
TEST(ThemeTimerLeaseTest, OneWallpaperAtATimeRotatesAndAnotherTakesOverWhenItLetsGo) {
    const test::PreferenceTestDir dir;
    const auto prefs = dir.path() / "preferences.xml";
    Clock::time_point now{100s};
    auto first = std::make_unique<ThemeTimerLease>(prefs);
    ThemeTimerLease second(prefs);
    ThemeTimerLease third(prefs);

    EXPECT_TRUE(first->Held(now));
    EXPECT_FALSE(second.Held(now));
    EXPECT_FALSE(third.Held(now));
    EXPECT_TRUE(first->Held(now + 5s)) << "kept while it runs";

    // Hidden: the first lets go; a retry before the interval is not made.
    first->Release();
    EXPECT_FALSE(second.Held(now + 500ms));
    EXPECT_TRUE(second.Held(now + 1s));
    EXPECT_FALSE(third.Held(now + 1s));
    EXPECT_FALSE(first->Held(now + 1s)) << "visible again, it follows the holder";

    // The holder's process ends: the lock goes with it.
    second.Release();
    EXPECT_TRUE(first->Held(now + 2s));
    first.reset();
    EXPECT_TRUE(third.Held(now + 3s));
    EXPECT_TRUE(std::filesystem::exists(ThemeTimerLease::LockPathFor(prefs)));
}

TEST(ThemeTimerLeaseTest, WithoutALockFileEveryWallpaperRotates) {
    // A folder that does not exist: no lock can be made, and never rotating would be worse.
    ThemeTimerLease lease("/nonexistent-folder-of-the-wallpaper/preferences.xml");
    EXPECT_TRUE(lease.Held());
    lease.Release();
    EXPECT_TRUE(lease.Held());
}

TEST(ThemeTimerLeaseTest, NothingIsMadeBesideWhatIsNotAFileNorThroughAPlantedLink) {
    const test::PreferenceTestDir dir;
    const auto fifo = dir.path() / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto linked = dir.path() / "linked.xml";
    const auto aim = dir.path() / "elsewhere";
    std::filesystem::create_symlink(aim, ThemeTimerLease::LockPathFor(linked));
    struct Case {
        std::filesystem::path prefs;
        std::filesystem::path mustNotExist;
    };
    const Case cases[] = {
        {fifo, ThemeTimerLease::LockPathFor(fifo)},
        {linked, aim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefs.string());
        ThemeTimerLease lease(c.prefs);
        EXPECT_TRUE(lease.Held()); // it runs alone, from defaults
        EXPECT_FALSE(std::filesystem::exists(c.mustNotExist));
    }
}

} // namespace
} // namespace wp
