/*
 * Checks that OutputSizeAsTurned swaps width and height for the odd transforms and keeps them for
 * the even ones, flipped or not.
 */
#include "desktop/display/wayland/WaylandConnection.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

// wl_output.transform: 0 normal, 1 90, 2 180, 3 270, 4 flipped, 5 flipped-90, 6 flipped-180,
// 7 flipped-270 degrees.
TEST(WaylandOutputsTest, AQuarterTurnMakesALandscapeModePortrait) {
    struct Case {
        std::int32_t transform;
        glm::ivec2 expected;
    };
    const Case cases[] = {
        {0, {1920, 1080}}, {1, {1080, 1920}}, {2, {1920, 1080}}, {3, {1080, 1920}},
        {4, {1920, 1080}}, {5, {1080, 1920}}, {6, {1920, 1080}}, {7, {1080, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        const glm::ivec2 size = OutputSizeAsTurned({1920, 1080}, c.transform);
        EXPECT_EQ(size, c.expected);
        const OutputInfo info{"X", {0, 0}, size};
        // Portrait means strictly taller than wide: 1080x1920 is, 1920x1080 is not. The flag
        // follows the turned size, not the mode.
        EXPECT_EQ(info.portrait(), c.expected.y > c.expected.x);
    }
}

} // namespace
} // namespace wp
