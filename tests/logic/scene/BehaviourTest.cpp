/*
 * Checks how the manager turns integer settings into changes on the scene's components: a
 * behaviour picks the walker's path and the follower's shape and restarts the emitter, a material
 * index picks the trail texture, and a speed step sets the emitter speed and the bounds for travel
 * times. Out-of-range numbers are treated differently by each setter: behaviours and speed steps
 * fall back on the values already held, while material indices throw. Travel times are then drawn
 * from those bounds and written to the walker, which must have been found in an earlier frame.
 */
#include "scene/WallpaperFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace wp::testing {
namespace {

class BehaviourTest : public WallpaperFixture {
protected:
    // Stopped, so that a restart shows as playing again.
    void StopEmitter() {
        particles->Stop(true);
        // A fatal assertion needs a function returning void, and it leaves only this helper, not
        // the test that called it.
        ASSERT_FALSE(particles->isEmitting());
    }
};

TEST_F(BehaviourTest, BehaviourPicksShapeRestartsEmitterAndKeepsOutOfRangeValues) {
    struct Case {
        std::int32_t behaviour;
        std::int32_t shape; // expected; out-of-range behaviours keep the previous one
        std::int32_t path;
    };
    // Row order matters, because the manager is shared by all rows. Behaviours 0 to 11 use each of
    // the twelve shapes once; 12 and -1 then expect shape 0 because behaviour 11 chose it just
    // before.
    const Case cases[] = {{0, 4, 1},   {1, 7, 1},  {2, 1, 1},  {3, 2, 1}, {4, 5, 1},
                          {5, 6, 1},   {6, 3, 1},  {7, 8, 1},  {8, 9, 1}, {9, 10, 1},
                          {10, 11, 1}, {11, 0, 1}, {12, 0, 1}, {-1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        StopEmitter();
        // Both splines are cleared so that the checks below prove this call assigned them, even
        // when an out-of-range behaviour keeps the old indices.
        walker->spline = nullptr;
        follower->spline = nullptr;
        manager->SetBehaviorType(c.behaviour);
        EXPECT_EQ(manager->activeShape, c.shape);
        EXPECT_EQ(manager->activePath, c.path);
        EXPECT_EQ(walker->spline.get(), paths[static_cast<std::size_t>(c.path)]);
        EXPECT_EQ(follower->spline.get(), shapes[static_cast<std::size_t>(c.shape)]);
        EXPECT_TRUE(particles->isEmitting());
    }
}

TEST_F(BehaviourTest, OutOfRangeBehaviourBeforeAnyOtherUsesFirstShapeAndPath) {
    // With no earlier choice to keep, the fallback is index 0 for both. The valid behaviours in
    // the table above all choose path 1, so path 0 shows up only here.
    manager->SetBehaviorType(40);
    EXPECT_EQ(walker->spline.get(), paths[0]);
    EXPECT_EQ(follower->spline.get(), shapes[0]);
}

TEST_F(BehaviourTest, ShortShapeListFailsAfterThePathIsSet) {
    // Indices 0 to 3 remain, so looking up shape 4 throws. By then the walker already has its
    // path, while the follower is untouched and the emitter stays stopped: a failed call leaves a
    // partial change behind.
    manager->shapes.resize(4); // behaviour 0 needs shape 4
    StopEmitter();
    EXPECT_THROW(manager->SetBehaviorType(0), std::out_of_range);
    EXPECT_EQ(walker->spline.get(), paths[1]);
    EXPECT_EQ(follower->spline.get(), nullptr);
    EXPECT_FALSE(particles->isEmitting());
}

TEST_F(BehaviourTest, MissingComponentsAreErrors) {
    // Each removal takes away what the next setter needs: the walker for behaviours, the travel
    // component for speed, and the active particle object for materials.
    group->DestroyComponent(*walker);
    EXPECT_THROW(manager->SetBehaviorType(0), std::runtime_error);
    group->DestroyComponent(*travel);
    EXPECT_THROW(manager->SetSymulationSpeed(0), std::runtime_error);
    manager->activeParticle = nullptr;
    EXPECT_THROW(manager->SetMaterialType(0), std::runtime_error);
}

TEST_F(BehaviourTest, TextureGoesToTrailMaterialOnlyAndOutOfRangeChangesNothing) {
    // The emitter's own material gets a texture other than the one chosen for the trail, so a
    // write to the wrong material would show.
    const TextureRef particleTexture = textures[8];
    particles->renderer()->material->SetTexture("_MainTex", particleTexture);
    manager->SetMaterialType(3);
    EXPECT_EQ(TrailTexture(), textures[3]);
    EXPECT_EQ(particles->renderer()->material->GetTexture("_MainTex"), particleTexture);

    for (std::int32_t m : {9, -1}) {
        SCOPED_TRACE(m);
        EXPECT_THROW(manager->SetMaterialType(m), std::out_of_range);
        EXPECT_EQ(TrailTexture(), textures[3]);
    }
}

TEST_F(BehaviourTest, SpeedStepSetsEmitterAndTravelBounds) {
    struct Case {
        std::int32_t step;
        float speed;
        std::int32_t minTime, maxTime;
    };
    // Steps 7 and -1 keep (and re-apply) the values of the step before.
    const Case cases[] = {{0, 0.3f, 80, 140}, {1, 0.5f, 75, 135}, {2, 0.7f, 70, 130},
                          {3, 1.0f, 60, 120}, {4, 2.0f, 40, 100}, {5, 2.5f, 35, 90},
                          {6, 3.0f, 25, 70},  {7, 3.0f, 25, 70},  {-1, 3.0f, 25, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Zeroing the targets shows that steps 7 and -1 write the kept values out again instead of
        // returning early.
        travel->min = travel->max = 0;
        particles->main.simulationSpeed = 0;
        manager->SetSymulationSpeed(c.step);
        EXPECT_EQ(manager->symulationSpeed, c.speed);
        EXPECT_EQ(manager->minTime, c.minTime);
        EXPECT_EQ(manager->maxTime, c.maxTime);
        EXPECT_EQ(travel->min, c.minTime);
        EXPECT_EQ(travel->max, c.maxTime);
        EXPECT_EQ(particles->main.simulationSpeed, c.speed);
    }
}

TEST_F(BehaviourTest, TravelTimeIsAWholeNumberInTheHalfOpenRange) {
    engine.Step(0); // the walker is found before the first frame
    ASSERT_EQ(travel->script.get(), walker);
    // Step 6 sets the bounds to 25 and 70. The upper one is excluded, so the possible times are 25
    // to 69, which makes 45 values, and 400 draws give each about nine chances to appear.
    manager->SetSymulationSpeed(6);
    std::set<float> seen;
    for (int i = 0; i < 400; ++i) {
        travel->SetTime();
        const float t = walker->travelTime;
        ASSERT_EQ(t, std::floor(t));
        ASSERT_GE(t, 25.0f);
        ASSERT_LT(t, 70.0f);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 45u);

    // Equal bounds leave an empty half-open range, and the result is then the lower bound itself.
    travel->min = travel->max = 30;
    travel->SetTime();
    EXPECT_EQ(walker->travelTime, 30.0f);
}

TEST_F(BehaviourTest, TravelTimeWithoutWalkerIsAnErrorAndDrawsNothing) {
    walker->travelTime = 12.0f;
    // A copy of the generator marks its state. If the failed call had drawn a number, the next
    // values of the copy and the engine's generator would differ.
    Random before = engine.random();
    EXPECT_THROW(travel->SetTime(), std::runtime_error); // not started yet
    EXPECT_EQ(walker->travelTime, 12.0f);
    EXPECT_EQ(engine.random().NextU32(), before.NextU32());
}

} // namespace
} // namespace wp::testing
