/*
 * Feeds a RunFrameGate a scripted row of visible and hidden passes and checks each answer: whether
 * to run a frame, restart the pacing or post a change of visibility. The gate remembers the last
 * state, so the order of passes matters.
 */
#include "desktop/pacing/RunFrameGate.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace wp {
namespace {

// One pass of the loop: what the window looked like and what the gate must answer.
struct Pass {
    bool visible;
    // Empty means nothing is posted, which differs from false: that posts the news of being
    // hidden.
    std::optional<bool> post;
    bool restart;
    bool run;
};

struct Case {
    const char* name;
    std::vector<Pass> passes;
};

TEST(RunFrameGateTest, HiddenStopsFramesAndEachChangeIsPostedOnce) {
    const Case cases[] = {
        {"steady", {{true, {}, false, true}, {true, {}, false, true}}},
        {"hidden then shown",
         {{true, {}, false, true},
          {false, false, false, false},
          {false, {}, false, false},
          {false, {}, false, false},
          {true, true, true, true},
          {true, {}, false, true}}},
        {"starts hidden", {{false, false, false, false}, {true, true, true, true}}},
        {"flickers",
         {{false, false, false, false},
          {true, true, true, true},
          {false, false, false, false},
          {true, true, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh gate counts as visible: a first visible pass posts nothing, a first hidden one
        // posts false.
        RunFrameGate gate;
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            SCOPED_TRACE(i);
            const Pass& p = c.passes[i];
            const FrameDecision d = gate.Next(p.visible);
            EXPECT_EQ(d.postVisibility, p.post);
            EXPECT_EQ(d.restartPacing, p.restart);
            EXPECT_EQ(d.runFrame, p.run);
            EXPECT_EQ(gate.reportedVisible(), p.visible);
        }
    }
}

} // namespace
} // namespace wp
