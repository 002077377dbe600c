/*
 * Works out when frames may start from two stored times: deadline_, when the last frame was due,
 * and lastStart_, when it really began. NextStart only asks and changes nothing; StartFrame moves
 * both, so it must be called once for each frame. WaitForNextFrame joins the two with a sleep
 * between.
 */
#include "desktop/pacing/Pacer.h"

#include <thread>

namespace wp {

FramePacer::FramePacer()
    : FramePacer([] { return std::chrono::steady_clock::now(); },
                 [](TimePoint t) { std::this_thread::sleep_until(t); }) {}

FramePacer::FramePacer(Clock now, SleepUntil sleepUntil)
    : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

std::chrono::nanoseconds FramePacer::Period(int targetFps) {
    // Integer division rounds down: 60 fps gives 16,666,666 ns.
    const int fps = targetFps > 0 ? targetFps : kDefaultFrameRate;
    return std::chrono::nanoseconds(1'000'000'000LL / fps);
}

double FramePacer::WaitForNextFrame(int targetFps) {
    TimePoint now = now_();
    if (const std::optional<TimePoint> start = NextStart(targetFps, now)) {
        sleepUntil_(*start);
        now = now_();
    }
    return StartFrame(targetFps, now);
}

std::optional<FramePacer::TimePoint> FramePacer::NextStart(int targetFps, TimePoint now) const {
    if (!started_)
        return std::nullopt;
    const std::chrono::nanoseconds period = Period(targetFps);
    const TimePoint next = deadline_ + period;
    if (now > next + period || next <= now)
        return std::nullopt;
    return next;
}

double FramePacer::StartFrame(int targetFps, TimePoint now) {
    const std::chrono::nanoseconds period = Period(targetFps);
    if (!started_) {
        started_ = true;
        deadline_ = now;
        lastStart_ = now;
        return std::chrono::duration<double>(period).count();
    }
    TimePoint next = deadline_ + period;
    // Later than a period: a new schedule from now rather than a rush of frames.
    if (now > next + period)
        next = now;
    // At 50 fps with deadline_ at 100 ms, a start at 125 stores 120, so the next is due at 140; a
    // start at 145 stores 145.
    deadline_ = next;
    const std::chrono::duration<double> elapsed = now - lastStart_;
    lastStart_ = now;
    return elapsed.count();
}

} // namespace wp
