// The frame-rate governor driven by injected touches and keys: the drop, the scheduled
// start of the climb, the climb by one per frame, and the Escape and Menu keys.
#include "interaction/AutoFPS.h"

#include "interaction/OpenPreferences.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "scene/Manager.h"
#include "settings/AndroidPreferences.h"

#include <gtest/gtest.h>

#include <string>

namespace wp {
namespace {

// Takes the governor through its cycle: a touch or key drops the engine's target to minFPS, a
// lifted finger schedules StartUpFPS, and once that call has run the target climbs to the setting.
// Injected input has no effect until the next Step, so FingerDown and FingerUp each spend a frame,
// which counts in the timing. The tests watch the target, the number of pending calls and
// startUPFrames, and measure their waits in kDelayFrames.
constexpr int kDelayFrames = 30; // timeToUpFPS of 0.5 s at 60 frames per second

// The manager and preferences are in the scene before the governor, and optimiseFPS is switched on
// because no touch would move the target without it. Three idle frames pass before a test injects
// anything.
class AutoFPSTest : public ::testing::Test {
protected:
    AutoFPSTest() {
        engine.time().SetFixedStep(1.0f / 60.0f);
        SceneObject* m = engine.scene().CreateObject("manager");
        m->AddComponent<OpenPreferences>();
        m->AddComponent<Manager>();
        prefs = engine.scene().CreateObject("prefs")->AddComponent<AndroidPreferences>();
        prefs->optimiseFPS = true;
        governor = engine.scene().CreateObject("governor")->AddComponent<AutoFPS>();
        governor->minFPS = 20;
        governor->timeToUpFPS = 0.5f;
        Run(3);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0);
    }
    void FingerDown(int id = 1) {
        engine.input().TouchDown(id, {5, 5});
        engine.Step(0);
    }
    void FingerUp(int id = 1) {
        engine.input().TouchUp(id, {5, 5});
        engine.Step(0);
    }
    int target() const { return engine.targetFrameRate(); }
    // Counts the queued calls of this governor alone, which shows a scheduled climb before the
    // target moves.
    std::size_t pending() { return engine.scheduler().Pending(*governor, "StartUpFPS"); }

    Engine engine;
    AndroidPreferences* prefs = nullptr;
    AutoFPS* governor = nullptr;
};

// After the lift, 29 frames leave the call waiting and the 30th runs it. That frame's update is
// already over, so the first raise, to 21, comes one frame later, and 40 frames lead from 20 to
// 60.
TEST_F(AutoFPSTest, DropsOnTouchAndClimbsBackOnePerFrameAfterTheDelay) {
    ASSERT_EQ(target(), 60);
    FingerDown();
    EXPECT_EQ(target(), 20);
    FingerUp();
    EXPECT_EQ(pending(), 1u);
    Run(kDelayFrames - 1);
    EXPECT_FALSE(governor->startUPFrames);
    EXPECT_EQ(target(), 20);
    engine.Step(0); // the scheduled StartUpFPS runs after this frame's update
    EXPECT_TRUE(governor->startUPFrames);
    EXPECT_EQ(target(), 20);
    for (int frame = 1; frame <= 40; ++frame) {
        engine.Step(0);
        ASSERT_EQ(target(), 20 + frame) << "frame " << frame;
    }
    // Extra frames show that the climb stops at 60 and does not overshoot.
    Run(20);
    EXPECT_EQ(target(), 60);
    EXPECT_TRUE(governor->startUPFrames); // until the next touch or key
}

// The second touch lands 15 frames into the 30 and removes the waiting call. Holding the finger
// for 90 frames shows that no climb starts by itself; the next lift schedules a new one.
TEST_F(AutoFPSTest, TouchDuringTheDelayCancelsTheClimb) {
    FingerDown();
    FingerUp();
    Run(kDelayFrames / 2);
    FingerDown();
    EXPECT_EQ(pending(), 0u);
    Run(3 * kDelayFrames);
    EXPECT_EQ(target(), 20);
    EXPECT_FALSE(governor->startUPFrames);
    FingerUp();
    Run(kDelayFrames + 40);
    EXPECT_EQ(target(), 60);
}

// Both fingers go down before either lifts, because a new touch would clear the queue. A lift does
// not replace the call of an earlier lift, and the second call does not push the target past 60.
TEST_F(AutoFPSTest, TwoLiftedFingersLeaveTwoPendingCalls) {
    FingerDown(1);
    FingerDown(2);
    FingerUp(1);
    FingerUp(2);
    EXPECT_EQ(pending(), 2u);
    Run(kDelayFrames + 40);
    EXPECT_EQ(target(), 60);
}

TEST_F(AutoFPSTest, EscapeOrMenuHoldsTheMinimumAndReleasingSchedulesNothing) {
    // Every round needs its own touch and lift, since the previous key leaves the target at 20
    // with nothing queued. Ten frames past the delay bring the target to 30, so the drop caused by
    // the key is visible.
    for (int key : {keys::kEscape, keys::kMenu}) {
        SCOPED_TRACE("key " + std::to_string(key));
        FingerDown();
        FingerUp();
        Run(kDelayFrames + 10); // climbing
        ASSERT_GT(target(), 20);
        engine.input().KeyDown(key);
        Run(5);
        EXPECT_EQ(target(), 20);
        EXPECT_FALSE(governor->startUPFrames);
        // Held, it also wins over a climb that a lifted finger schedules meanwhile.
        FingerDown(7);
        FingerUp(7);
        Run(kDelayFrames + 20);
        EXPECT_EQ(target(), 20);
        engine.input().KeyUp(key);
        Run(100);
        EXPECT_EQ(target(), 20);
        EXPECT_EQ(pending(), 0u);
    }
}

// Press and release both arrive before one Step, so the key is no longer held when the update
// looks. The press itself has to count, or the target would go on climbing from 30.
TEST_F(AutoFPSTest, KeyTappedWithinOneFrameStillCounts) {
    FingerDown();
    FingerUp();
    Run(kDelayFrames + 10);
    engine.input().KeyDown(keys::kEscape);
    engine.input().KeyUp(keys::kEscape);
    engine.Step(0);
    EXPECT_EQ(target(), 20);
}

TEST_F(AutoFPSTest, OffLeavesTheTargetAlone) {
    prefs->optimiseFPS = false;
    FingerDown();
    FingerUp();
    engine.input().KeyDown(keys::kMenu);
    Run(kDelayFrames + 5);
    EXPECT_EQ(target(), 60);
    EXPECT_EQ(pending(), 0u);
    EXPECT_FALSE(governor->startUPFrames);
}

// The minimum is applied even above the setting of 60. The later climb finds nothing to raise and
// must not pull 70 down either.
TEST_F(AutoFPSTest, MinimumAtOrAboveTheSettingNeverClimbs) {
    governor->minFPS = 70;
    FingerDown();
    EXPECT_EQ(target(), 70);
    FingerUp();
    Run(kDelayFrames + 40);
    EXPECT_EQ(target(), 70);
}

TEST_F(AutoFPSTest, DisabledGovernorNoLongerHearsFingers) {
    governor->SetEnabled(false);
    FingerDown();
    EXPECT_EQ(target(), 60);
    governor->SetEnabled(true);
    // Finger 1 is still down from the disabled phase, so a fresh press needs another id.
    FingerDown(2);
    EXPECT_EQ(target(), 20);
}

} // namespace
} // namespace wp
