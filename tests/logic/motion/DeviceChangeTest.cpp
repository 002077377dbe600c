// The screen change watcher: class-wide state, checks scheduled after 0.02 s and then
// every CheckDelay, flat orientations ignored.
#include "motion/DeviceChange.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace wp {
namespace {

// Changes the engine's screen and checks what DeviceChange stores and raises. The delay, the last
// seen values, the alive flag and both events are static, so the constructor resets the values for
// each test and the destructor removes the handlers, whose lambdas would otherwise point into a
// destroyed fixture. A watcher is made through instance() or as a plain component; its scheduled
// checks compare the screen with the stored values. With steps of 0.01 s the moment of each check
// can be counted in frames.
class DeviceChangeTest : public ::testing::Test {
protected:
    DeviceChangeTest() {
        engine.time().SetFixedStep(0.01f);
        DeviceChange::CheckDelay = 0.2f;
        DeviceChange::resolution = {0, 0};
        DeviceChange::orientation = DeviceOrientation::Unknown;
        DeviceChange::isAliveFlag = true;
        engine.screen() = Screen{1080, 1920, DeviceOrientation::Portrait};
    }
    ~DeviceChangeTest() override {
        DeviceChange::OnResolutionChange.RemoveAll(this);
        DeviceChange::OnOrientationChange.RemoveAll(this);
    }
    // Kept out of the constructor so that a test can run with no handlers. Using the fixture as
    // the key lets RemoveAll find both again.
    void Subscribe() {
        DeviceChange::OnResolutionChange.Add(this, "sizes",
                                             [this](glm::vec2 v) { sizes.push_back(v); });
        DeviceChange::OnOrientationChange.Add(this, "turns",
                                              [this](DeviceOrientation o) { turns.push_back(o); });
    }
    // Runs frames until the scene time has passed `seconds` more.
    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest count; a quotient just below 20 would otherwise be cut
        // to 19 frames.
        const int frames = static_cast<int>(seconds / 0.01f + 0.5f);
        for (int i = 0; i < frames; ++i)
            engine.Step(0);
    }

    Engine engine;
    std::vector<glm::vec2> sizes;
    std::vector<DeviceOrientation> turns;
};

// The stored values start as {0, 0} and Unknown, so the first check finds both changed and raises
// each event once. It falls due in the third frame, at time 0.02.
TEST_F(DeviceChangeTest, FirstCheckReportsTheCurrentScreen) {
    Subscribe();
    DeviceChange::instance();
    Run(0.02f); // frame times 0 and 0.01: not due yet
    EXPECT_TRUE(sizes.empty());
    Run(0.01f);
    EXPECT_EQ(sizes, (std::vector<glm::vec2>{{1080, 1920}}));
    EXPECT_EQ(turns, (std::vector<DeviceOrientation>{DeviceOrientation::Portrait}));
    EXPECT_EQ(DeviceChange::instance().sceneObject().name(), "_devicechange");
    EXPECT_TRUE(DeviceChange::isActive());
}

TEST_F(DeviceChangeTest, RotatingRaisesBothAndRepeatsRaiseNothing) {
    Subscribe();
    engine.scene().CreateObject("watcher")->AddComponent<DeviceChange>();
    // Covers the first check at 0.02, whose events are then cleared away. The next check comes at
    // about 0.22, within the 0.2 s that follow the turn.
    Run(0.05f);
    sizes.clear();
    turns.clear();
    engine.screen() = Screen{1920, 1080, DeviceOrientation::LandscapeLeft};
    Run(0.2f);
    EXPECT_EQ(sizes, (std::vector<glm::vec2>{{1920, 1080}}));
    EXPECT_EQ(turns, (std::vector<DeviceOrientation>{DeviceOrientation::LandscapeLeft}));
    // Time for three more checks, none of which may raise an event for an unchanged screen.
    Run(0.6f);
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_EQ(turns.size(), 1u);
}

TEST_F(DeviceChangeTest, FlatOrientationsAreNeverStoredOrRaised) {
    Subscribe();
    engine.scene().CreateObject("watcher")->AddComponent<DeviceChange>();
    Run(0.05f);
    turns.clear();
    // Each value stays for 0.2 s, long enough for one check. Portrait comes last on purpose: had a
    // flat value been stored, the return to Portrait would count as a change and be raised.
    for (DeviceOrientation flat : {DeviceOrientation::FaceUp, DeviceOrientation::FaceDown,
                                   DeviceOrientation::Unknown, DeviceOrientation::Portrait}) {
        engine.screen().orientation = flat;
        Run(0.2f);
        EXPECT_EQ(DeviceChange::orientation, DeviceOrientation::Portrait);
    }
    EXPECT_TRUE(turns.empty());
}

TEST_F(DeviceChangeTest, WithoutSubscribersTheStateStillFollows) {
    engine.scene().CreateObject("watcher")->AddComponent<DeviceChange>();
    engine.screen() = Screen{800, 600, DeviceOrientation::LandscapeRight};
    Run(0.05f);
    EXPECT_EQ(DeviceChange::resolution, glm::vec2(800, 600));
    EXPECT_EQ(DeviceChange::orientation, DeviceOrientation::LandscapeRight);
}

TEST_F(DeviceChangeTest, IntervalIsTheDelayAtCreation) {
    Subscribe();
    DeviceChange::CheckDelay = 1.0f;
    engine.scene().CreateObject("watcher")->AddComponent<DeviceChange>();
    Run(0.05f);
    DeviceChange::CheckDelay = 0.05f; // too late to matter
    engine.screen().width = 1000;
    // The checks are due at 0.02 and 1.02. This run ends at about 0.95 s, before the second one,
    // and the next 0.2 s pass it. An interval of 0.05 would have reported the new width long
    // before.
    Run(0.9f);
    EXPECT_EQ(sizes.size(), 1u);
    Run(0.2f);
    EXPECT_EQ(sizes.size(), 2u);
}

TEST_F(DeviceChangeTest, EnabledRecordsWithoutRaisingAndDestroyClearsAlive) {
    Subscribe();
    auto* watcher = engine.scene().CreateObject("watcher")->AddComponent<DeviceChange>();
    // Called directly, it stores the present screen without telling anyone. The first scheduled
    // check then finds no difference, which is why both lists stay empty.
    watcher->Enabled();
    EXPECT_EQ(DeviceChange::resolution, glm::vec2(1080, 1920));
    EXPECT_EQ(DeviceChange::orientation, DeviceOrientation::Portrait);
    Run(0.05f);
    EXPECT_TRUE(sizes.empty());
    EXPECT_TRUE(turns.empty());
    watcher->sceneObject().Destroy();
    EXPECT_FALSE(DeviceChange::isAliveFlag);
    EXPECT_FALSE(DeviceChange::isActive());
}

} // namespace
} // namespace wp
