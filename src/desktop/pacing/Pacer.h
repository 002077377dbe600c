// Paces the run loop to the engine's frame-rate target: each frame starts at a deadline one
// period after the previous one, and the loop sleeps until it (or, stepped from outside,
// skips until it). Standard library only; the clock and the sleep are injectable so the
// pacing can be tested.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace wp {

class FramePacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    using SleepUntil = std::function<void(TimePoint)>;

    // A target of 0 or less (the engine's "no preference") paces at this rate.
    static constexpr int kDefaultFrameRate = 60;

    // The steady clock and the thread's sleep.
    FramePacer();
    FramePacer(Clock now, SleepUntil sleepUntil);

    // Blocks until the next frame may start at targetFps and returns the real seconds
    // since the previous frame started. The first frame, and the first after Restart,
    // starts at once and reports one period.
    //
    // Deadlines advance by whole periods from the previous deadline, not from the wake-up,
    // so oversleeping never accumulates and the average rate is the target. A frame that
    // ran late by less than a period is followed at once; later than that, the schedule
    // starts afresh from now instead of rushing frames to catch up.
    double WaitForNextFrame(int targetFps);

    // The same in two steps, for a loop that waits elsewhere (or is called by the display):
    // when the next frame at targetFps may start if not at now (nullopt: it may start now)...
    std::optional<TimePoint> NextStart(int targetFps, TimePoint now) const;
    // ...and the frame starting at now: the real seconds since the previous one started.
    double StartFrame(int targetFps, TimePoint now);

    // The next frame starts a new schedule: after a pause (hidden wallpaper) the
    // simulation resumes with one ordinary step.
    void Restart() { started_ = false; }

    static std::chrono::nanoseconds Period(int targetFps);

private:
    Clock now_;
    SleepUntil sleepUntil_;
    bool started_ = false;
    TimePoint deadline_{}; // when the current frame was due
    TimePoint lastStart_{};
};

} // namespace wp
