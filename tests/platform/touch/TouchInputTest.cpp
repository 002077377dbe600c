/*
 * Feeds touches and a mouse click to the engine's input and checks that TouchInput reports them as
 * fingers going down and up while the engine steps. A touch keeps its id as the finger's index;
 * mouse button 0 appears as -1.
 */
#include "platform/touch/TouchInput.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace wp {
namespace {

TEST(TouchInputTest, FingersGoDownAndUpFromTouchesAndMouse) {
    Engine engine;
    engine.time().SetFixedStep(1.0f / 60.0f);
    std::vector<int> downs, ups;
    int owner = 0;
    TouchInput::OnFingerDown.Add(&owner, "Down",
                                 [&](const Finger& f) { downs.push_back(f.index); });
    TouchInput::OnFingerUp.Add(&owner, "Up", [&](const Finger& f) { ups.push_back(f.index); });
    engine.input().TouchDown(1, {5, 5});
    engine.Step(0);
    engine.input().TouchDown(2, {6, 6});
    engine.input().TouchUp(1, {5, 5});
    engine.Step(0);
    engine.input().TouchUp(2, {6, 6});
    engine.Step(0);
    EXPECT_EQ(downs, (std::vector<int>{1, 2}));
    EXPECT_EQ(ups, (std::vector<int>{1, 2}));
    // A click between two frames: down in one frame, up in the next.
    engine.input().MouseDown(0, {1, 1});
    engine.input().MouseUp(0, {1, 1});
    engine.Step(0);
    EXPECT_EQ(downs.back(), -1);
    EXPECT_EQ(ups.size(), 2u);
    engine.Step(0);
    EXPECT_EQ(ups.back(), -1);
    // The events are static and outlive this test. Handlers left behind would refer to local
    // vectors that no longer exist.
    TouchInput::OnFingerDown.RemoveAll(&owner);
    TouchInput::OnFingerUp.RemoveAll(&owner);
}

} // namespace
} // namespace wp
