// When the running wallpaper gives freed memory back: once a step has settled, once each time
// it goes to sleep, and never frame after frame.
#include "desktop/run/FreedMemoryTrim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wp {
namespace {

TEST(FreedMemoryTrimTest, TrimsOnceASettledStepAndOnceAWayIntoSleep) {
    // Each event: 'f' a frame ran, 's' a pass asleep; digits change the step from then on.
    struct Case {
        const char* name;
        std::string events;
        std::vector<int> trimsAfterEvent; // 1-based indices of events after which it trimmed
    };
    const Case cases[] = {
        {"start-up: once after three frames, then never", "fffffff", {3}},
        {"a step change settles anew", "fff1fff", {3, 7}},
        {"a change before settling restarts the count", "ff1ff2fff", {9}},
        {"back to the first step is a change too", "fff1fff0fff", {3, 7, 11}},
        {"asleep: once however many passes", "ffsss", {3}},
        {"asleep before settling", "fsssff", {2, 6}},
        {"every sleep after frames ran", "fsfsfs", {2, 4, 5}},
        {"asleep with no frame since the last trim", "fffss", {3}},
        {"nothing ran, nothing to give back", "sss", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int step = 0;
        int event = 0;
        std::vector<int> trims;
        FreedMemoryTrim trim([&step] { return step; }, [&] { trims.push_back(event); }, 3);
        for (const char e : c.events) {
            if (e >= '0' && e <= '9') {
                step = e - '0';
                ++event;
                continue;
            }
            ++event;
            if (e == 'f')
                trim.FrameRan();
            else
                trim.Sleeping();
        }
        EXPECT_EQ(trims, c.trimsAfterEvent);
    }
}

} // namespace
} // namespace wp
