#include "render/FrameQuality.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace wp {
namespace {

using Clock = FrameQuality::Clock;
using Ms = std::chrono::duration<double, std::milli>;

Clock::time_point At(double ms) {
    return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(Ms(ms));
}

TEST(FrameQualityTest, ACpuRasteriserStartsAtTheLightestStepAnyOtherAtTheBest) {
    struct Case {
        const char* glRenderer;
        bool lightest;
    };
    for (const Case& c : std::vector<Case>{{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                                           {"softpipe", true},
                                           {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                                           {"", false},
                                           {nullptr, false}}) {
        SCOPED_TRACE(c.glRenderer ? c.glRenderer : "null");
        const FrameQuality quality(c.glRenderer);
        ASSERT_GT(quality.stepCount(), 2);
        EXPECT_EQ(quality.step(), c.lightest ? quality.stepCount() - 1 : 0);
        EXPECT_EQ(quality.settings().trailScale < 1.0f, c.lightest);
        // Multisampling, a second curve sample and the finer glow are no steps a CPU
        // rasteriser is offered: they cost a share of the frame for the same picture.
        RenderSettings best;
        best.msaaSamples = 4;
        AdaptiveQuality ladder(best);
        const FrameQuality held(c.glRenderer, best);
        EXPECT_EQ(held.stepCount(), c.lightest ? ladder.stepCount() - 4 : ladder.stepCount());
        FrameQuality finest(c.glRenderer);
        finest.Choose({QualityChoice::Mode::Best});
        EXPECT_EQ(finest.settings().trailSubdivisions, c.lightest ? 1 : 2);
        EXPECT_EQ(finest.settings().glowResolution, c.lightest ? 1 : 0);
        EXPECT_EQ(finest.settings().trailScale, 1.0f);
    }
}

// Frames whose turn comes every periodMs (the compositor's frame callbacks, a throttled or
// hidden surface) and whose drawing takes drawMs, for seconds, at a 60 fps target.
struct Frames {
    FrameQuality& quality;
    double now = 0;
    int changes = 0;

    void Run(double seconds, double periodMs, double drawMs, bool drawn = true) {
        const double end = now + seconds * 1000;
        while (now < end) {
            quality.FrameStarted(At(now));
            if (quality.FrameDone(At(now + drawMs), drawn, 60))
                ++changes;
            now += periodMs;
        }
    }
};

TEST(FrameQualityTest, OnlyTheDrawingCountsNotTheWaitForTheFrameCallback) {
    struct Case {
        const char* what;
        double periodMs, drawMs;
        bool drawn;
        bool stepsDown;
    };
    for (const Case& c : std::vector<Case>{
             {"quick drawing, the compositor asks for 20 frames a second", 50, 5, true, false},
             {"quick drawing, a hidden surface's callback once a second", 1000, 5, true, false},
             {"quick drawing, every callback on time", 1000.0 / 60, 5, true, false},
             {"slow drawing, callbacks on time", 25, 25, true, true},
             {"slow drawing, slow callbacks", 50, 25, true, true},
             {"slow frames that drew nothing of the scene", 25, 25, false, false},
         }) {
        SCOPED_TRACE(c.what);
        FrameQuality quality("Some GPU");
        Frames frames{quality};
        frames.Run(5, c.periodMs, c.drawMs, c.drawn);
        if (c.stepsDown) {
            EXPECT_GT(quality.step(), 0);
            EXPECT_GT(frames.changes, 0);
        } else {
            EXPECT_EQ(quality.step(), 0);
            EXPECT_EQ(frames.changes, 0);
        }
    }
}

TEST(FrameQualityTest, PausesBetweenSlowStretchesDoNotAddUpToAMissedSecond) {
    // Slow drawing for 0.6 s at a time, paused for ten seconds in between: never a full
    // second of missed frames.
    FrameQuality quality("Some GPU");
    Frames frames{quality};
    for (int i = 0; i < 4; ++i) {
        frames.Run(0.6, 25, 25);
        frames.now += 10000;
    }
    EXPECT_EQ(quality.step(), 0);
    // Kept up, the same drawing steps down.
    frames.Run(2, 25, 25);
    EXPECT_GT(quality.step(), 0);
}

TEST(FrameQualityTest, AChosenStepHoldsWhateverTheFramesTakeAndReachesTheNextFrame) {
    struct Case {
        QualityChoice choice;
        int step; // -1: the lightest
        bool told; // the next FrameDone says the settings changed
    };
    using Mode = QualityChoice::Mode;
    const Case cases[] = {
        {{Mode::Step, 2}, 2, true},
        {{Mode::Best}, 0, true},
        {{Mode::Best}, 0, false},
        {{Mode::Step, 99}, -1, true},
        {{Mode::BatterySaver}, -1, false},
    };
    FrameQuality quality("Some GPU");
    Frames frames{quality};
    for (const Case& c : cases) {
        SCOPED_TRACE(QualityChoiceName(c.choice));
        quality.Choose(c.choice);
        const int step = c.step < 0 ? quality.stepCount() - 1 : c.step;
        EXPECT_EQ(quality.step(), step);
        quality.FrameStarted(At(frames.now));
        EXPECT_EQ(quality.FrameDone(At(frames.now + 1), true, 60), c.told);
        frames.now += 20;
        // Slow frames, then quick ones: a held step moves for neither.
        frames.Run(5, 25, 25);
        frames.Run(10, 1000.0 / 60, 1);
        EXPECT_EQ(quality.step(), step);
        EXPECT_EQ(quality.choice(), c.choice);
    }
    // Automatic follows the frames again, from the step held.
    quality.Choose({Mode::Automatic});
    EXPECT_EQ(quality.step(), quality.stepCount() - 1);
    frames.Run(10, 1000.0 / 60, 1);
    EXPECT_LT(quality.step(), quality.stepCount() - 1);
}

TEST(FrameQualityTest, AFrameDoneWithoutItsStartCountsNothing) {
    // A done without a start (a frame that was never begun) must not be measured from an
    // older start, which would count the whole wait as work.
    FrameQuality quality("Some GPU");
    double now = 0;
    quality.FrameStarted(At(now));
    EXPECT_FALSE(quality.FrameDone(At(now + 2), true, 60));
    for (int i = 0; i < 300; ++i) {
        now += 1000.0 / 60;
        EXPECT_FALSE(quality.FrameDone(At(now), true, 60));
    }
    EXPECT_EQ(quality.step(), 0);
}

} // namespace
} // namespace wp
