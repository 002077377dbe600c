#include "desktop/pacing/Pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace wp {
namespace {

using namespace std::chrono_literals;
using Ns = std::chrono::nanoseconds;

// A clock that moves only when the loop works or sleeps. Every sleep overshoots its
// deadline by a varying amount, as a real scheduler does.
struct FakeClock {
    FramePacer::TimePoint now{};
    Ns oversleep{0};
    std::uint32_t wakeups = 0;

    FramePacer Pacer() {
        return FramePacer([this] { return now; },
                          [this](FramePacer::TimePoint t) {
                              // 0.25 .. 1.0 of the oversleep, in a fixed pattern.
                              const Ns extra = oversleep * (1 + wakeups++ % 4) / 4;
                              now = std::max(now, t) + extra;
                          });
    }
};

struct Frames {
    std::vector<FramePacer::TimePoint> starts;
    double reportedSeconds = 0;
};

Frames RunFor(FakeClock& clock, FramePacer& pacer, int fps, Ns work, Ns duration) {
    Frames run;
    const FramePacer::TimePoint end = clock.now + duration;
    while (clock.now < end) {
        run.reportedSeconds += pacer.WaitForNextFrame(fps);
        run.starts.push_back(clock.now);
        clock.now += work;
    }
    return run;
}

TEST(PacerTest, HoldsTheTargetRateWhateverTheWorkAndOversleep) {
    struct Case {
        const char* name;
        int fps;
        Ns work;
        Ns oversleep;
        double expectedFps;
    };
    const Case cases[] = {
        {"30 with light work", 30, 5ms, 400us, 30},
        {"30 with heavy work", 30, 30ms, 2ms, 30},
        {"60", 60, 8ms, 1ms, 60},
        {"60 with sleeps that overshoot a lot", 60, 2ms, 6ms, 60},
        {"15", 15, 3ms, 1ms, 15},
        {"144", 144, 1ms, 200us, 144},
        {"no target paces at the default", 0, 4ms, 500us, FramePacer::kDefaultFrameRate},
        {"a negative target too", -1, 4ms, 500us, FramePacer::kDefaultFrameRate},
        {"work longer than a frame runs flat out", 60, 25ms, 1ms, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        clock.oversleep = c.oversleep;
        FramePacer pacer = clock.Pacer();
        RunFor(clock, pacer, c.fps, c.work, 2s); // settle
        const FramePacer::TimePoint from = clock.now;
        const Frames run = RunFor(clock, pacer, c.fps, c.work, 10s);
        const double seconds = std::chrono::duration<double>(clock.now - from).count();
        EXPECT_NEAR(static_cast<double>(run.starts.size()) / seconds, c.expectedFps, 0.2);
        // Every second on its own holds the rate too, not just the average.
        for (int s = 0; s < 9; ++s) {
            const auto begin = from + std::chrono::seconds(s);
            const auto count = std::count_if(run.starts.begin(), run.starts.end(),
                                             [&](auto t) { return t >= begin && t < begin + 1s; });
            EXPECT_NEAR(static_cast<double>(count), c.expectedFps, 1.0) << "second " << s;
        }
        // The steps handed to the engine add up to the real time that passed.
        EXPECT_NEAR(run.reportedSeconds, seconds, 0.05);
    }
}

TEST(PacerTest, AStallStartsAFreshScheduleInsteadOfRushingFrames) {
    FakeClock clock;
    clock.oversleep = 500us;
    FramePacer pacer = clock.Pacer();
    RunFor(clock, pacer, 30, 5ms, 1s);

    clock.now += 2s; // the frame's work took two seconds
    EXPECT_NEAR(pacer.WaitForNextFrame(30), 2.0 + 0.005, 0.04);
    // No burst of short frames to make up for the stall: every step is a period, give or
    // take the scheduler's oversleep.
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(pacer.WaitForNextFrame(30), 1.0 / 30.0, 0.0006) << "frame " << i;
        clock.now += 5ms;
    }
}

TEST(PacerTest, AFrameLateByLessThanAPeriodIsCaughtUpAtOnce) {
    FakeClock clock;
    FramePacer pacer = clock.Pacer();
    RunFor(clock, pacer, 50, 1ms, 1s);
    const FramePacer::TimePoint due = clock.now - 1ms + 20ms; // next deadline
    clock.now = due + 15ms;                                   // 15 ms late
    pacer.WaitForNextFrame(50);
    EXPECT_EQ(clock.now, due + 15ms); // no sleep
    pacer.WaitForNextFrame(50);
    EXPECT_EQ(clock.now, due + 20ms); // back on the old schedule
}

TEST(PacerTest, RestartResumesWithOneOrdinaryStep) {
    FakeClock clock;
    FramePacer pacer = clock.Pacer();
    EXPECT_NEAR(pacer.WaitForNextFrame(30), 1.0 / 30.0, 1e-9); // the first frame: at once
    RunFor(clock, pacer, 30, 5ms, 1s);

    clock.now += 1h; // hidden
    pacer.Restart();
    const FramePacer::TimePoint shown = clock.now;
    EXPECT_NEAR(pacer.WaitForNextFrame(30), 1.0 / 30.0, 1e-9);
    EXPECT_EQ(clock.now, shown); // at once
    clock.now += 5ms;
    EXPECT_NEAR(pacer.WaitForNextFrame(30), 1.0 / 30.0, 1e-9);
    EXPECT_EQ(clock.now, shown + Ns(33'333'333));
}

TEST(PacerTest, ANewTargetTakesEffectAtTheNextFrame) {
    FakeClock clock;
    FramePacer pacer = clock.Pacer();
    RunFor(clock, pacer, 60, 1ms, 1s);
    const Frames slow = RunFor(clock, pacer, 20, 1ms, 2s);
    ASSERT_GE(slow.starts.size(), 3u);
    EXPECT_EQ(slow.starts[2] - slow.starts[1], Ns(50'000'000));
    EXPECT_NEAR(static_cast<double>(slow.starts.size()), 40.0, 1.0);
}

} // namespace
} // namespace wp
