/*
 * Turns clock readings into seconds for AdaptiveQuality, and has it start at its lightest step
 * when the renderer's name is that of a software rasteriser.
 */
#include "render/FrameQuality.h"

namespace wp {

namespace {

int StartStep(const char* glRenderer) {
    return glRenderer != nullptr && IsSoftwareRasterizer(glRenderer) ? AdaptiveQuality::kLightest
                                                                     : 0;
}

} // namespace

FrameQuality::FrameQuality(const char* glRenderer, const RenderSettings& best)
    : quality_(best, StartStep(glRenderer)) {}

bool FrameQuality::FrameDone(Clock::time_point at, bool drawn, int targetFps) {
    const std::optional<Clock::time_point> started = started_;
    // Cleared even when the frame is then ignored, so a start is never paired with a later frame's
    // end.
    started_.reset();
    if (!started || !drawn || at < *started)
        return false;
    const double work = std::chrono::duration<double>(at - *started).count();
    const double now = std::chrono::duration<double>(at.time_since_epoch()).count();
    return quality_.OnFrame(now, work, targetFps);
}

} // namespace wp
