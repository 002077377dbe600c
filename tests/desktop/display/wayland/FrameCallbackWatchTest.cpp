#include "desktop/display/wayland/FrameCallbackWatch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace wp {
namespace {

using namespace std::chrono_literals;
using Clock = FrameCallbackWatch::Clock;

TEST(FrameCallbackWatchTest, HiddenAfterIsSomeFrameIntervalsButNeverUnderTheFloor) {
    struct Case {
        int fps;
        Clock::duration expected;
    };
    const Case cases[] = {
        {60, 250ms},  // 4 frames are 67 ms: the floor holds
        {0, 250ms},   // no preference paces at 60
        {10, 400ms},  // 4 frames of 100 ms
        {1, 4000ms},  // a slow target waits longer before calling the surface hidden
        {120, 250ms}, // faster never goes under the floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(FrameCallbackWatch::HiddenAfter(c.fps), c.expected);
    }
}

// A surface the compositor stops showing never gets its callback: it counts as shown while
// the callback may still come, hidden from HiddenAfter on, and shown again once it arrives.
TEST(FrameCallbackWatchTest, AnOverdueCallbackMeansHiddenUntilItArrives) {
    const Clock::time_point t0{};
    const int fps = 10; // hidden after 400 ms
    FrameCallbackWatch watch;
    EXPECT_TRUE(watch.frameDue());
    EXPECT_TRUE(watch.Visible(t0, fps));
    EXPECT_EQ(watch.WaitMs(t0, fps), -1) << "nothing outstanding: no limit to the wait";

    watch.Requested(t0);
    struct Case {
        Clock::duration after;
        bool visible;
        int waitMs;
    };
    const Case cases[] = {
        {0ms, true, 400},     {100ms, true, 300},
        {399'500us, true, 1}, // rounded up, so the loop never wakes a hair too early
        {400ms, false, -1},   // hidden: wait for the compositor without limit
        {10s, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.after).count());
        EXPECT_FALSE(watch.frameDue());
        EXPECT_EQ(watch.Visible(t0 + c.after, fps), c.visible);
        EXPECT_EQ(watch.WaitMs(t0 + c.after, fps), c.waitMs);
    }

    watch.Arrived();
    EXPECT_TRUE(watch.frameDue());
    EXPECT_TRUE(watch.Visible(t0 + 20s, fps));
    EXPECT_EQ(watch.WaitMs(t0 + 20s, fps), -1);

    // The next frame's request starts a new count from its own time.
    watch.Requested(t0 + 20s);
    EXPECT_TRUE(watch.Visible(t0 + 20s + 399ms, fps));
    EXPECT_FALSE(watch.Visible(t0 + 20s + 400ms, fps));
}

// The target frame rate can change while a callback is outstanding (the governor lowers it
// while a finger is down); the limit follows the rate asked about.
TEST(FrameCallbackWatchTest, TheLimitFollowsTheRateAskedAbout) {
    const Clock::time_point t0{};
    FrameCallbackWatch watch;
    watch.Requested(t0);
    EXPECT_FALSE(watch.Visible(t0 + 300ms, 60));
    EXPECT_TRUE(watch.Visible(t0 + 300ms, 10));
}

} // namespace
} // namespace wp
