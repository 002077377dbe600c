/*
 * Checks SplineWalker, which on each engine frame advances its progress by the frame time over
 * travelTime, places its object on the spline and raises onPathCompleted at the end of a trip. The
 * fixture fixes the frame at 0.25 s and uses a path of length 4, so with a travelTime of 1 each
 * frame adds 1 to x. The tests cover the three modes, unusual travel times, an absent spline and
 * the way the object faces. Loader sets fields by name and binds the event.
 */
#include "platform/spline/SplineWalker.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace wp {
namespace {

class SplineWalkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a fixed step, engine.Step(0) still advances time by 0.25 s.
        engine.time().SetFixedStep(0.25f);
        // A straight line of length 4 along +x: the walker's x is 4 * progress.
        line = engine.scene().CreateObject("path")->AddComponent<Spline>();
        line->SetPoints({{{0, 0, 0}}, {{4, 0, 0}}});
        walker = engine.scene().CreateObject("group")->AddComponent<SplineWalker>();
        walker->spline = line;
        walker->travelTime = 1;
        // Records the position while the event is being raised, which shows whether the object was
        // placed before the handlers ran.
        walker->onPathCompleted.Add(this, "count", [this] {
            ++completed;
            positionAtEvent = walker->sceneObject().position();
        });
    }
    float X() const { return walker->sceneObject().position().x; }

    Engine engine;
    Spline* line = nullptr;
    SplineWalker* walker = nullptr;
    int completed = 0;
    // An x the path never has, so a handler that did not run is noticed.
    glm::vec3 positionAtEvent{-1};
};

TEST_F(SplineWalkerTest, EachModeCompletesTripsAtTheRightFrame) {
    struct Case {
        WalkerMode mode;
        std::vector<float> x;    // after each frame
        std::vector<int> events; // total raised after each frame
    };
    // Four frames make a trip. At the fourth, Loop is already back at 0, Once stays at 4 and
    // raises nothing more, and PingPong turns round. The way out and the way back count as
    // separate trips, so PingPong raises its second event at frame 8.
    const Case cases[] = {
        {WalkerMode::Loop, {1, 2, 3, 0, 1, 2, 3, 0}, {0, 0, 0, 1, 1, 1, 1, 2}},
        {WalkerMode::Once, {1, 2, 3, 4, 4, 4, 4, 4}, {0, 0, 0, 1, 1, 1, 1, 1}},
        {WalkerMode::PingPong, {1, 2, 3, 4, 3, 2, 1, 0}, {0, 0, 0, 1, 1, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // All cases share one walker, so its state is set back before each.
        walker->mode = c.mode;
        walker->progress = 0;
        walker->goingForward = true;
        completed = 0;
        for (std::size_t frame = 0; frame < c.x.size(); ++frame) {
            SCOPED_TRACE(frame);
            engine.Step(0);
            EXPECT_NEAR(X(), c.x[frame], 1e-5f);
            EXPECT_EQ(completed, c.events[frame]);
        }
    }
}

TEST_F(SplineWalkerTest, EventSeesTheObjectAtTheEndOfTheTrip) {
    walker->mode = WalkerMode::Once;
    for (int i = 0; i < 4; ++i)
        engine.Step(0);
    ASSERT_EQ(completed, 1);
    EXPECT_NEAR(positionAtEvent.x, 4.0f, 1e-5f);
}

TEST_F(SplineWalkerTest, LoopCarriesTheOvershootIntoTheNextTrip) {
    walker->travelTime = 0.6f; // 0.25 s frames: 5/12 of a trip each
    engine.Step(0);
    engine.Step(0);
    EXPECT_EQ(completed, 0);
    engine.Step(0); // 15/12 of a trip
    EXPECT_EQ(completed, 1);
    // Of the 15/12, one trip is done and 3/12 = 0.25 carries over, which puts x at 4 * 0.25 = 1.
    EXPECT_NEAR(walker->progress, 0.25f, 1e-5f);
    EXPECT_NEAR(X(), 1.0f, 1e-4f);

    walker->mode = WalkerMode::PingPong; // the turn carries it too, backwards
    walker->progress = 0.9f;
    engine.Step(0);
    EXPECT_FALSE(walker->goingForward);
    // 0.9 + 5/12 is about 1.317. The 0.317 past the end is walked backwards from 1, leaving about
    // 0.683.
    EXPECT_NEAR(walker->progress, 1.0f - (0.9f + 5.0f / 12 - 1.0f), 1e-5f);
}

TEST_F(SplineWalkerTest, NoTravelTimeCompletesOneTripPerFrame) {
    struct Case {
        float travelTime;
        WalkerMode mode;
        float x;    // after each frame
        int events; // after three frames
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // A travel time that is zero, negative, NaN or tiny gives one trip per frame. At 1e-9 a frame
    // would hold 250 million trips, yet one event is raised. An x of -1 marks the case that
    // alternates between the ends.
    const Case cases[] = {{0, WalkerMode::Loop, 0, 3},    {-2, WalkerMode::Loop, 0, 3},
                          {kNaN, WalkerMode::Loop, 0, 3}, {1e-9f, WalkerMode::Loop, 0, 3},
                          {0, WalkerMode::Once, 4, 1},    {0, WalkerMode::PingPong, -1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.travelTime << " mode " << static_cast<int>(c.mode));
        walker->travelTime = c.travelTime;
        walker->mode = c.mode;
        walker->progress = 0;
        walker->goingForward = true;
        completed = 0;
        for (int frame = 0; frame < 3; ++frame) {
            engine.Step(0);
            // A NaN in progress would carry over into the following frames.
            EXPECT_TRUE(std::isfinite(walker->progress));
            if (c.x >= 0)
                EXPECT_EQ(X(), c.x);
            else // PingPong lands on alternate ends
                EXPECT_EQ(X(), frame % 2 == 0 ? 4.0f : 0.0f);
        }
        EXPECT_EQ(completed, c.events);
    }

    // A handler that picks a sane travel time, as the scene does, gets a normal walk.
    walker->travelTime = 0;
    walker->mode = WalkerMode::Loop;
    walker->progress = 0;
    walker->goingForward = true;
    walker->onPathCompleted.Add(this, "fix", [this] { walker->travelTime = 1; });
    // This frame completes a trip at once and the handler sets travelTime to 1. The next frame
    // walks a normal quarter, so x is 1.
    engine.Step(0);
    engine.Step(0);
    EXPECT_NEAR(X(), 1.0f, 1e-5f);
}

TEST_F(SplineWalkerTest, NewTravelTimeKeepsTheProgressSoFar) {
    engine.Step(0);
    engine.Step(0);
    ASSERT_NEAR(walker->progress, 0.5f, 1e-6f);
    walker->travelTime = 2;
    // Progress is a fraction of the trip, not elapsed seconds, so it stays at 0.5. The next frame
    // adds 0.25 / 2 = 0.125, which makes 0.625 and x = 2.5.
    EXPECT_NEAR(walker->progress, 0.5f, 1e-6f);
    engine.Step(0);
    EXPECT_NEAR(walker->progress, 0.625f, 1e-6f);
    EXPECT_NEAR(X(), 2.5f, 1e-5f);
}

TEST_F(SplineWalkerTest, StandsStillWithoutSplineOrTime) {
    walker->sceneObject().SetPosition({7, 7, 7});
    walker->spline = nullptr;
    engine.Step(0);
    walker->spline = line;
    // The walker still refers to this spline when its object is destroyed, and has to treat it
    // like no spline.
    line->sceneObject().Destroy();
    engine.Step(0);
    EXPECT_EQ(walker->sceneObject().position(), glm::vec3(7, 7, 7));
    EXPECT_EQ(walker->progress, 0.0f);

    // Paused time: placed on the spline, but no trip is done, even with no travel time.
    auto* other = engine.scene().CreateObject("other")->AddComponent<Spline>();
    other->SetPoints({{{0, 0, 0}}, {{4, 0, 0}}});
    walker->spline = other;
    walker->travelTime = 0;
    // The frame time is now 0. This has to win over the travelTime of 0, which would otherwise
    // complete a trip on each frame.
    engine.time().SetTimeScale(0);
    engine.Step(0);
    EXPECT_EQ(X(), 0.0f);
    EXPECT_EQ(completed, 0);
}

TEST_F(SplineWalkerTest, LookForwardFacesTheWayOfTravel) {
    walker->lookForward = true;
    walker->mode = WalkerMode::PingPong;
    line->sceneObject().SetLocalRotation(EulerDegrees({0, -90, 0})); // the line runs along +z
    engine.Step(0);
    const glm::vec3 out = walker->sceneObject().forward();
    EXPECT_NEAR(out.z, 1.0f, 1e-4f);
    for (int i = 0; i < 4; ++i)
        engine.Step(0); // turned at the end, now on the way back
    ASSERT_FALSE(walker->goingForward);
    // The line itself still runs along +z; on the way back the walker has to face against it.
    EXPECT_NEAR(walker->sceneObject().forward().z, -1.0f, 1e-4f);
}

// Reads every field and binds the event, as the scene loader does.
class Loader : public FieldVisitor {
public:
    using FieldVisitor::Visit;
    std::vector<std::string> seen;
    int raised = 0;
    void Visit(std::string_view name, float& value) override {
        seen.emplace_back(name);
        if (name == "travelTime")
            value = 30;
    }
    void Visit(std::string_view name, bool& value) override {
        seen.emplace_back(name);
        if (name == "lookForward")
            value = true;
    }
    // Lists the slot with its component type, as in "spline:Spline".
    void Visit(std::string_view name, ComponentSlot& slot) override {
        seen.emplace_back(std::string(name) + ":" + std::string(slot.typeName()));
    }
    void VisitEnum(std::string_view name, std::int32_t& value,
                   std::initializer_list<std::string_view> names) override {
        seen.emplace_back(name);
        EXPECT_EQ(std::vector<std::string_view>(names),
                  (std::vector<std::string_view>{"Once", "Loop", "PingPong"}));
        // The index of "PingPong" in the names, which follow the order of the enum values.
        value = 2;
    }
    // The handler keeps a pointer to this loader, so the loader must live as long as the event can
    // be raised.
    void Visit(std::string_view name, Event<>& event) override {
        seen.emplace_back(name);
        event.Add(this, "SetTime", [this] { ++raised; });
    }
};

TEST_F(SplineWalkerTest, FieldsAreVisitedByNameAndTheEventCanBeBound) {
    Loader loader;
    walker->VisitFields(loader);
    EXPECT_EQ(loader.seen,
              (std::vector<std::string>{"spline:Spline", "travelTime", "mode", "lookForward",
                                        "progress", "goingForward", "onPathCompleted"}));
    EXPECT_EQ(walker->travelTime, 30.0f);
    EXPECT_EQ(walker->mode, WalkerMode::PingPong);
    EXPECT_TRUE(walker->lookForward);
    // One 0.25 s frame now makes a whole trip, enough to raise the bound event once.
    walker->travelTime = 0.25f;
    engine.Step(0);
    EXPECT_EQ(loader.raised, 1);
}

} // namespace
} // namespace wp
