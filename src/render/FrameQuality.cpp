#include "render/FrameQuality.h"

namespace wp {

namespace {

bool OnCpu(const char* glRenderer) {
    return glRenderer != nullptr && IsSoftwareRasterizer(glRenderer);
}

// There multisampling doubles a frame's cost for a picture that looks the same (the trails'
// soft-edged textures smooth their edges already), so its steps are not offered at all.
RenderSettings BestFor(const char* glRenderer, RenderSettings best) {
    if (OnCpu(glRenderer))
        best.msaaSamples = 1;
    return best;
}

} // namespace

FrameQuality::FrameQuality(const char* glRenderer, const RenderSettings& best)
    : quality_(BestFor(glRenderer, best), OnCpu(glRenderer) ? AdaptiveQuality::kLightest : 0) {}

bool FrameQuality::FrameDone(Clock::time_point at, bool drawn, int targetFps) {
    const std::optional<Clock::time_point> started = started_;
    started_.reset();
    if (!started || !drawn || at < *started)
        return false;
    const double work = std::chrono::duration<double>(at - *started).count();
    const double now = std::chrono::duration<double>(at.time_since_epoch()).count();
    return quality_.OnFrame(now, work, targetFps);
}

} // namespace wp
