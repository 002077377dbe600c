/*
 * Checks the timed theme change and the two manual cyclers. SetRandom starts the timer, and each
 * frame compares the wall clock with startTimer; once randomTimer seconds have passed and a random
 * option is on, ChangeTheme picks new values. A pick goes to the settings field and the store
 * first and is applied to the scene after that, for gradient, behaviour and particle in this
 * order. The tests move the clock with Shift and let engine.Step run the frame, or call
 * ChangeTheme directly.
 */
#include "scene/GradientCatalogue.h"
#include "scene/WallpaperFixture.h"

#include <gtest/gtest.h>

namespace wp::testing {
namespace {

constexpr std::int64_t kSecond = kTicksPerSecond;

class ThemeRotationTest : public WallpaperFixture {
protected:
    // The base SetUp has to come first, since it builds the scene that the settings load works on.
    // A fatal failure here makes the framework skip the test body.
    void SetUp() override {
        WallpaperFixture::SetUp();
        LoadSettings();
        engine.Step(0); // from now on every frame moves the wall clock by one step
        ASSERT_TRUE(Errors().empty());
    }
    // Moves only the wall clock and runs no frame, so the manager notices the jump at the next
    // step.
    void Shift(std::int64_t seconds) { engine.time().ShiftWallClock({seconds * kSecond}); }
    // A change sets startTimer to the current time, and each step moves the clock on, so equality
    // means a change in the latest frame. Do not call Shift between the step and this check.
    bool ChangedThisFrame() { return manager->startTimer == engine.time().Now(); }
};

// Even with a zero interval and thirty days gone by, the timer is not restarted while the three
// random options are off.
TEST_F(ThemeRotationTest, WithEveryOptionOffNothingChanges) {
    const DateTime start = manager->startTimer;
    prefs->randomTimer = 0;
    Shift(30 * 24 * 3600);
    for (int i = 0; i < 3; ++i)
        engine.Step(0);
    EXPECT_EQ(manager->startTimer, start);
    EXPECT_EQ(Stored("ColorGradient_key"), "<none>");
}

TEST_F(ThemeRotationTest, FirstChangeComesOneIntervalAfterTheTimerStarts) {
    prefs->randomTimer = 60;
    prefs->randomColorGradient = true;
    prefs->randomColorGradientList = {"7"};
    manager->SetRandom();
    EXPECT_EQ(manager->startTimer, engine.time().Now());

    // With the frame's own step the elapsed time is 59 + 1/60 seconds, still short of 60; the next
    // shift and step bring it to 60 + 2/60.
    Shift(59);
    engine.Step(0);
    EXPECT_EQ(Stored("ColorGradient_key"), "<none>");
    EXPECT_NEAR(manager->timeDelta.TotalSeconds(), 59.0 + 1.0 / 60.0, 1e-6);

    Shift(1); // a pause without frames past the interval: the next frame changes
    engine.Step(0);
    EXPECT_TRUE(ChangedThisFrame());
    EXPECT_EQ(prefs->colorGradient, 7);
    EXPECT_EQ(Stored("ColorGradient_key"), "7");
    EXPECT_EQ(TrailGradient().colorKeys().size(), 8u);
}

TEST_F(ThemeRotationTest, MovingTheClockMovesTheNextChange) {
    prefs->randomTimer = 600;
    prefs->randomBehavior = true;
    manager->SetRandom();
    // After both shifts and the step, about -3000 seconds have elapsed, so the interval of 600 is
    // not reached. Adding the hour again gives just over 600.
    Shift(-3600); // clock set back an hour
    Shift(600);
    engine.Step(0);
    EXPECT_FALSE(ChangedThisFrame());
    Shift(3600);
    engine.Step(0);
    EXPECT_TRUE(ChangedThisFrame());
}

TEST_F(ThemeRotationTest, ZeroOrNegativeIntervalChangesEveryFrame) {
    for (std::int32_t interval : {0, -5}) {
        SCOPED_TRACE(interval);
        prefs->randomTimer = interval;
        // One option has to be on, since the interval alone does not trigger a change.
        prefs->randomParticle = true;
        for (int i = 0; i < 3; ++i) {
            engine.Step(0);
            EXPECT_TRUE(ChangedThisFrame());
        }
    }
}

// The generator moves on by the same amount whether an option is on or off, so switching one off
// does not alter what the others draw.
TEST_F(ThemeRotationTest, ThreeDrawsPerChangeWhateverTheOptions) {
    struct Case {
        bool gradient, behaviour, particle;
    };
    const Case cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gradient << c.behaviour << c.particle);
        // Empties the store so that the size check below counts only what this change writes.
        store->DeleteAll();
        prefs->randomColorGradient = c.gradient;
        prefs->randomBehavior = c.behaviour;
        prefs->randomParticle = c.particle;
        // No list holds -7, so a field that still has it was not touched.
        prefs->colorGradient = prefs->behaviorType = prefs->particleType = -7;

        // A copy, so the draws can be predicted without using up the engine's own numbers. The
        // default lists hold their indices as text, so a drawn index equals the picked value. The
        // order of the three draws matters.
        Random expected = engine.random();
        const int g = expected.Range(0, 41);
        const int b = expected.Range(0, 12);
        const int p = expected.Range(0, 4);
        manager->ChangeTheme();
        // Equal next numbers prove that the manager made exactly three draws; one more or fewer
        // would leave the two generators at different positions.
        EXPECT_EQ(engine.random().NextU32(), expected.NextU32());

        EXPECT_EQ(prefs->colorGradient, c.gradient ? g : -7);
        EXPECT_EQ(prefs->behaviorType, c.behaviour ? b : -7);
        EXPECT_EQ(prefs->particleType, c.particle ? p : -7);
        EXPECT_EQ(store->Snapshot().size(), std::size_t{c.gradient} + c.behaviour + c.particle);
        if (c.gradient) {
            EXPECT_EQ(Stored("ColorGradient_key"), std::to_string(g));
            EXPECT_EQ(TrailGradient().colorKeys().size(),
                      GradientCatalogue::Keys(std::size_t(g)).size());
        }
        if (c.behaviour) {
            EXPECT_EQ(Stored("BehaviorType_key"), std::to_string(b));
        }
        if (c.particle) {
            EXPECT_EQ(Stored("ParticleType_key"), std::to_string(p));
            EXPECT_EQ(TrailTexture(), textures[static_cast<std::size_t>(p)]);
        }
    }
}

TEST_F(ThemeRotationTest, SingleCandidateIsAlwaysPicked) {
    prefs->randomBehavior = true;
    // The spaces are trimmed when the candidate is parsed, and behaviour 9 then selects shape 10.
    prefs->randomBehaviorList = {" 9 "};
    for (int i = 0; i < 5; ++i) {
        prefs->behaviorType = 0;
        manager->ChangeTheme();
        EXPECT_EQ(prefs->behaviorType, 9);
        EXPECT_EQ(manager->activeShape, 10);
    }
}

// The empty behaviour candidate cannot be parsed. The gradient step has finished by then, and the
// particle step is never reached.
TEST_F(ThemeRotationTest, BadCandidateEndsTheChangeAfterEarlierStepsApplied) {
    prefs->randomColorGradient = prefs->randomBehavior = prefs->randomParticle = true;
    prefs->randomColorGradientList = {"4"};
    prefs->randomBehaviorList = {""};
    prefs->randomParticleTypeList = {"2"};
    Shift(5);
    EXPECT_THROW(manager->ChangeTheme(), std::invalid_argument);
    // The timer restarts before the picks, so a bad candidate is met again only after a full
    // interval and not on each frame.
    EXPECT_EQ(manager->startTimer, engine.time().Now()); // restarted all the same
    EXPECT_EQ(Stored("ColorGradient_key"), "4");
    EXPECT_EQ(TrailGradient().colorKeys().size(), 7u);
    EXPECT_EQ(Stored("ParticleType_key"), "<none>");
    EXPECT_EQ(TrailTexture(), textures[0]);
}

// The pick is stored before it is applied, so the settings already hold 7 when the missing emitter
// makes the setter throw.
TEST_F(ThemeRotationTest, FailingSetterLeavesTheStoredPick) {
    prefs->randomColorGradient = true;
    prefs->randomColorGradientList = {"7"};
    manager->activeParticle = nullptr;
    EXPECT_THROW(manager->ChangeTheme(), std::runtime_error);
    EXPECT_EQ(prefs->colorGradient, 7);
    EXPECT_EQ(Stored("ColorGradient_key"), "7");
}

TEST_F(ThemeRotationTest, PickOutsideCatalogueIsStoredSkippedAndTheThemeGoesOn) {
    prefs->randomColorGradient = true;
    prefs->randomBehavior = true;
    // One past the last index, 40: the pick is written to the store as it is, the installed
    // gradient stays, and the behaviour step still runs.
    prefs->randomColorGradientList = {"41"};
    prefs->randomBehaviorList = {"2"};
    const ColorSetting before = particles->trails.colorOverLifetime;
    EXPECT_NO_THROW(manager->ChangeTheme());
    EXPECT_EQ(Stored("ColorGradient_key"), "41");
    EXPECT_EQ(particles->trails.colorOverLifetime, before);
    EXPECT_EQ(Stored("BehaviorType_key"), "2");
    EXPECT_EQ(manager->activeShape, 1);
}

// The cycler only changes the scene: neither the store nor the particle type in the settings
// follows it.
TEST_F(ThemeRotationTest, TextureCyclerRunsThroughNineAndWraps) {
    store->DeleteAll();
    for (int i = 0; i < 10; ++i) {
        manager->ChangeMaterialType();
        EXPECT_EQ(TrailTexture(), textures[static_cast<std::size_t>(i % 9)]);
    }
    // matNr holds the next index: the tenth call used texture 0 again and left 1.
    EXPECT_EQ(manager->matNr, 1);
    EXPECT_TRUE(store->Snapshot().empty());
    EXPECT_EQ(prefs->particleType, 0);

    manager->parTextures.resize(3);
    // Three textures end at index 2, so the call throws, and it does so before the counter moves
    // on.
    manager->matNr = 3;
    EXPECT_THROW(manager->ChangeMaterialType(), std::out_of_range);
    EXPECT_EQ(manager->matNr, 3);
}

// The cycler covers only the first 24 of the catalogue's 41 entries, so the 25th call installs
// entry 0 again and leaves colNr at 1.
TEST_F(ThemeRotationTest, GradientCyclerRunsThroughTwentyFourAndWraps) {
    const DateTime timer = manager->startTimer;
    for (int i = 0; i < 25; ++i) {
        manager->ChangeColorGradient();
        const auto entry = GradientCatalogue::Keys(static_cast<std::size_t>(i % 24));
        ASSERT_EQ(TrailGradient().colorKeys().size(), entry.size());
        // Entries can have the same number of keys, so the first key is compared as well.
        EXPECT_EQ(TrailGradient().colorKeys().front(),
                  GradientCatalogue::ToColorKey(entry.front()));
    }
    EXPECT_EQ(manager->colNr, 1);
    EXPECT_EQ(manager->startTimer, timer);
    EXPECT_EQ(prefs->colorGradient, 0);
}

} // namespace
} // namespace wp::testing
