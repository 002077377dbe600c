/*
 * Times one outstanding frame callback: Requested starts the wait, Arrived ends it, and Visible
 * and WaitMs measure it against HiddenAfter.
 */
#include "desktop/display/wayland/FrameCallbackWatch.h"

#include "desktop/pacing/Pacer.h"

#include <algorithm>

namespace wp {

FrameCallbackWatch::Clock::duration FrameCallbackWatch::HiddenAfter(int targetFps) {
    const auto frames = FramePacer::Period(targetFps) * kHiddenAfterFrames;
    // At 60 fps four frames take about 67 ms, so 250 ms applies; at 10 fps the 400 ms wins.
    return std::max<Clock::duration>(frames, kHiddenAfterAtLeast);
}

void FrameCallbackWatch::Requested(Clock::time_point now) {
    waiting_ = true;
    requestedAt_ = now;
}

void FrameCallbackWatch::Arrived() {
    waiting_ = false;
}

bool FrameCallbackWatch::Visible(Clock::time_point now, int targetFps) const {
    return !waiting_ || now - requestedAt_ < HiddenAfter(targetFps);
}

int FrameCallbackWatch::WaitMs(Clock::time_point now, int targetFps) const {
    if (!waiting_ || !Visible(now, targetFps))
        return -1;
    const auto left = requestedAt_ + HiddenAfter(targetFps) - now;
    // Rounding down would wake the caller just before Visible turns false.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::max<long long>(ms, 0));
}

} // namespace wp
