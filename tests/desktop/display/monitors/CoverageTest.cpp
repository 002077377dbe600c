/*
 * Checks when a set of window rectangles hides a whole monitor, using a table of layouts on one
 * monitor and a separate case for a monitor without area. Ordinary windows count together by the
 * pixels they hide, while a fullscreen window counts by where its centre lies.
 */
#include "desktop/display/monitors/Coverage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wp {
namespace {

PixelRect R(int x, int y, int w, int h) {
    return {{x, y}, {w, h}};
}

ShownWindow W(int x, int y, int w, int h, bool fullscreen = false) {
    return {R(x, y, w, h), fullscreen};
}

TEST(CoverageTest, CoveredOnlyWhenEveryPixelOfTheMonitorIsHidden) {
    // The right monitor of a 3840x1080 desktop made of two 1920x1080 monitors.
    const PixelRect right = R(1920, 0, 1920, 1080);
    struct Case {
        std::string name;
        std::vector<ShownWindow> windows;
        bool covered;
    };
    // The monitor spans x 1920 to 3839 and y 0 to 1079. The slit is x 2920 to 2929 below y 540, so
    // sampling corners or adding up areas could miss it. The small fullscreen window has its
    // centre at 2500 + 320 = 2820, on the monitor; the one reaching in has it at 1000 + 750 =
    // 1750, left of it. A window with no width or height hides nothing, fullscreen or not.
    const std::vector<Case> cases = {
        {"no windows", {}, false},
        {"a window exactly on it", {W(1920, 0, 1920, 1080)}, true},
        {"a window larger than it, over both monitors", {W(-10, -10, 3900, 1200)}, true},
        {"a window one pixel short on the right", {W(1920, 0, 1919, 1080)}, false},
        {"a window one pixel short at the bottom", {W(1920, 0, 1920, 1079)}, false},
        {"a window on the other monitor", {W(0, 0, 1920, 1080)}, false},
        {"two halves side by side", {W(1920, 0, 960, 1080), W(2880, 0, 960, 1080)}, true},
        {"two halves with a one-pixel gap", {W(1920, 0, 960, 1080), W(2881, 0, 959, 1080)}, false},
        {"overlapping quarters and a bar",
         {W(1900, -5, 1000, 600), W(2800, 0, 1100, 600), W(1920, 500, 1920, 580)},
         true},
        {"four overlapping windows but for a 10-pixel slit",
         {W(1920, 0, 1000, 500), W(2900, 0, 940, 540), W(1920, 500, 1000, 580),
          W(2930, 540, 910, 540)},
         false},
        {"the same four windows closing the slit",
         {W(1920, 0, 1000, 500), W(2900, 0, 940, 540), W(1920, 500, 1000, 580),
          W(2920, 540, 920, 540)},
         true},
        {"a maximised window under a panel", {W(1920, 30, 1920, 1050), W(1920, 0, 1920, 30)}, true},
        {"a maximised window beside a panel's gap", {W(1920, 30, 1920, 1050)}, false},
        {"a small fullscreen window standing on it", {W(2500, 300, 640, 480, true)}, true},
        {"a fullscreen window on the other monitor", {W(0, 0, 1920, 1080, true)}, false},
        {"a fullscreen window whose centre is off it, reaching in",
         {W(1000, 0, 1500, 1080, true)},
         false},
        {"empty windows", {W(1920, 0, 0, 1080), W(1920, 0, 1920, 0, true)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsCovered(right, c.windows), c.covered);
    }
}

// With no pixels to hide, a plain test for an exposed pixel would find none and answer covered, so
// the empty monitor needs its own answer.
TEST(CoverageTest, AnEmptyMonitorIsNeverCovered) {
    const std::vector<ShownWindow> everything = {W(-100, -100, 10000, 10000, true)};
    EXPECT_FALSE(IsCovered(R(0, 0, 0, 0), everything));
}

} // namespace
} // namespace wp
