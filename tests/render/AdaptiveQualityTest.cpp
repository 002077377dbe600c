#include "render/AdaptiveQuality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace wp {
namespace {

// A frame clock and a renderer whose frame costs workMs[step] milliseconds: frames come at
// the target rate, or later when one takes longer.
struct FakeFrames {
    AdaptiveQuality& quality;
    std::vector<double> workMs;
    double fps = 60;
    double now = 0;
    int frames = 0, missed = 0;

    // Runs for seconds; counts frames and misses from startCounting seconds on.
    void Run(double seconds, double startCounting = 0) {
        const double end = now + seconds, from = now + startCounting;
        while (now < end) {
            const double work = workMs[static_cast<std::size_t>(quality.step())] / 1000.0;
            now += std::max(work, 1.0 / fps);
            quality.OnFrame(now, work, fps);
            if (now >= from) {
                ++frames;
                missed += work > 1.0 / fps ? 1 : 0;
            }
        }
    }
};

TEST(AdaptiveQualityTest, StepsRunFromTheBestSettingsToTheLightest) {
    struct Step {
        int msaa, subdivisions, glow;
        float trailScale;
    };
    struct Case {
        RenderSettings best;
        std::vector<Step> steps;
    };
    RenderSettings noMsaaNoGlow;
    noMsaaNoGlow.msaaSamples = 1;
    noMsaaNoGlow.bloom = false;
    // As a CPU rasteriser is offered: the trails' sharpness only.
    RenderSettings sharpness = noMsaaNoGlow;
    sharpness.bloom = true;
    sharpness.trailSubdivisions = 1;
    sharpness.glowResolution = 1;
    const Case cases[] = {
        {RenderSettings{},
         {{4, 2, 0, 1.0f},
          {2, 2, 0, 1.0f},
          {1, 2, 0, 1.0f},
          {1, 1, 0, 1.0f},
          {1, 1, 1, 1.0f},
          {1, 1, 1, 0.8f},
          {1, 1, 1, 0.65f},
          {1, 1, 1, 0.55f}}},
        {noMsaaNoGlow, {{1, 2, 0, 1.0f}, {1, 1, 0, 1.0f}, {1, 1, 0, 0.8f}, {1, 1, 0, 0.65f},
                        {1, 1, 0, 0.55f}}},
        {sharpness, {{1, 1, 1, 1.0f}, {1, 1, 1, 0.8f}, {1, 1, 1, 0.65f}, {1, 1, 1, 0.55f}}},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(n);
        AdaptiveQuality q(c.best);
        ASSERT_EQ(q.stepCount(), static_cast<int>(c.steps.size()));
        FakeFrames f{q, std::vector<double>(c.steps.size(), 100.0)};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(q.step(), static_cast<int>(i));
            EXPECT_EQ(q.settings().msaaSamples, c.steps[i].msaa);
            EXPECT_EQ(q.settings().trailSubdivisions, c.steps[i].subdivisions);
            EXPECT_EQ(q.settings().glowResolution, c.steps[i].glow);
            EXPECT_EQ(q.settings().trailScale, c.steps[i].trailScale);
            // Slow frames until the next step down, or the lightest holds for three seconds.
            for (int tenths = 0; tenths < 30 && q.step() == static_cast<int>(i); ++tenths)
                f.Run(0.1);
        }
        EXPECT_EQ(q.step(), q.stepCount() - 1) << "never below the lightest step";
    }
}

TEST(AdaptiveQualityTest, MissedFramesStepDownOneStepASecondAndRoomStepsBackUp) {
    AdaptiveQuality q(RenderSettings{});
    FakeFrames f{q, std::vector<double>(static_cast<std::size_t>(q.stepCount()), 40.0)};
    f.Run(0.9);
    EXPECT_EQ(q.step(), 0) << "less than a second of misses changes nothing";
    f.Run(0.2);
    EXPECT_EQ(q.step(), 1);
    f.Run(1.0);
    EXPECT_EQ(q.step(), 2);

    // Now every step is cheap: back up, one step at a time, never sooner than the hold.
    f.workMs.assign(f.workMs.size(), 2.0);
    const double start = f.now;
    std::vector<double> ups;
    int last = q.step();
    while (f.now - start < 20) {
        f.Run(0.1);
        if (q.step() != last) {
            EXPECT_EQ(q.step(), last - 1);
            ups.push_back(f.now - start);
            last = q.step();
        }
    }
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(q.step(), 0);
    EXPECT_GE(ups[1] - ups[0], AdaptiveQuality::kFirstHoldUpSeconds - 0.1);
}

TEST(AdaptiveQualityTest, SettlesOnTheBestStepThatHoldsTheTarget) {
    struct Case {
        const char* name;
        std::vector<double> workMs; // per step, at 60 fps (16.7 ms)
        int settled;
    };
    const Case cases[] = {
        {"only the lightest fits", {90, 60, 40, 30, 25, 21, 18, 15}, 7},
        {"a middle step fits, with little room", {40, 30, 14, 9, 8, 7, 7, 6}, 2},
        // Step 2 leaves room but step 1 does not fit: tries of step 1 grow rare.
        {"the next step up does not fit", {40, 25, 8, 6, 5, 5, 5, 5}, 2},
        {"everything fits", {5, 4, 3, 2, 2, 2, 2, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int start : {0, AdaptiveQuality::kLightest}) {
            SCOPED_TRACE(start);
            AdaptiveQuality q(RenderSettings{}, start);
            FakeFrames f{q, c.workMs};
            f.Run(300, 240);
            EXPECT_EQ(q.step(), c.settled);
            EXPECT_LT(f.missed, f.frames / 50) << "the target is held in the last minute";
        }
    }
}

TEST(AdaptiveQualityTest, ALowerTargetSavesTimeInsteadOfBuyingHeavierSteps) {
    // Per step, in ms: a 60 fps frame has 16.7 ms, 10 of them count as room to climb. Only
    // the lightest step holds 60 fps; at 30 or 15 fps heavier ones would fit.
    const std::vector<double> workMs = {90, 45, 30, 22, 20, 18, 17, 11};
    for (const double fps : {60.0, 30.0, 15.0, 120.0}) {
        SCOPED_TRACE(fps);
        for (const int start : {0, AdaptiveQuality::kLightest}) {
            SCOPED_TRACE(start);
            AdaptiveQuality q(RenderSettings{}, start);
            FakeFrames f{q, workMs, fps};
            f.Run(300, 240);
            EXPECT_EQ(q.step(), q.stepCount() - 1);
        }
    }
    // Where a heavier step holds 60 fps, a lower target climbs as high as 60 would.
    AdaptiveQuality cheap(RenderSettings{}, AdaptiveQuality::kLightest);
    FakeFrames f{cheap, {40, 14, 6, 5, 4, 3, 3, 3}, 15};
    f.Run(300);
    EXPECT_EQ(cheap.step(), 1);
}

TEST(AdaptiveQualityTest, PausesAndNewTargetsStartAFreshSecond) {
    AdaptiveQuality q(RenderSettings{});
    // Half a second of slow frames, a pause while hidden, then another half second: no
    // second of misses in a row, so nothing changes.
    double now = 0;
    for (int i = 0; i < 12; ++i)
        q.OnFrame(now += 0.04, 0.04, 60);
    now += 30;
    for (int i = 0; i < 12; ++i)
        q.OnFrame(now += 0.04, 0.04, 60);
    EXPECT_EQ(q.step(), 0);
    // The same frames miss a 120 fps target but meet 90 fps: a new target starts over.
    for (int i = 0; i < 90; ++i)
        q.OnFrame(now += 0.01, 0.01, 120);
    for (int i = 0; i < 80; ++i)
        q.OnFrame(now += 0.0111, 0.01, 90);
    EXPECT_EQ(q.step(), 0);
    // A zero target (no pacing) never steps down.
    for (int i = 0; i < 100; ++i)
        q.OnFrame(now += 0.04, 0.04, 0);
    EXPECT_EQ(q.step(), 0);
}

} // namespace
} // namespace wp
