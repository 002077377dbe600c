#include "render/FrameQuality.h"

#include <utility>

namespace wp {

namespace {

bool OnCpu(const char* glRenderer) {
    return glRenderer != nullptr && IsSoftwareRasterizer(glRenderer);
}

// There multisampling doubles a frame's cost for a picture that looks the same (the trails'
// soft-edged textures smooth their edges already), a second curve sample per trail segment
// costs a sixth more and the glow from a half-size image a tenth more for much the same
// picture, so those steps are not offered at all: its steps differ in what shows, the
// trails' sharpness.
RenderSettings BestFor(const char* glRenderer, RenderSettings best) {
    if (OnCpu(glRenderer)) {
        best.msaaSamples = 1;
        best.trailSubdivisions = 1;
        best.glowResolution = 1;
    }
    return best;
}

} // namespace

FrameQuality::FrameQuality(const char* glRenderer, const RenderSettings& best)
    : quality_(BestFor(glRenderer, best), OnCpu(glRenderer) ? AdaptiveQuality::kLightest : 0) {}

void FrameQuality::Choose(const QualityChoice& choice) {
    choice_ = choice;
    switch (choice.mode) {
    case QualityChoice::Mode::Automatic:
        quality_.Follow();
        break;
    case QualityChoice::Mode::BatterySaver:
        changed_ = quality_.Hold(AdaptiveQuality::kLightest) || changed_;
        break;
    case QualityChoice::Mode::Best:
        changed_ = quality_.Hold(0) || changed_;
        break;
    case QualityChoice::Mode::Step:
        changed_ = quality_.Hold(choice.step) || changed_;
        break;
    }
}

bool FrameQuality::FrameDone(Clock::time_point at, bool drawn, int targetFps) {
    const bool chosen = std::exchange(changed_, false);
    const std::optional<Clock::time_point> started = started_;
    started_.reset();
    if (!started || !drawn || at < *started)
        return chosen;
    const double work = std::chrono::duration<double>(at - *started).count();
    const double now = std::chrono::duration<double>(at.time_since_epoch()).count();
    return quality_.OnFrame(now, work, targetFps) || chosen;
}

} // namespace wp
