// The run loops' side of AdaptiveQuality: the step it starts at for the GL at hand, and the
// time each frame's drawing took, measured from when its turn came (after the wait for the
// frame-rate target or the compositor) to when it was handed over. Time spent waiting,
// hidden or paused is never work, so it never counts as a missed frame.
#pragma once

#include "render/AdaptiveQuality.h"
#include "render/QualityChoice.h"
#include "render/RenderSettings.h"

#include <chrono>
#include <optional>

namespace wp {

class FrameQuality {
public:
    using Clock = std::chrono::steady_clock;

    // glRenderer is GL_RENDERER's text, or null when the GL gave none. A CPU rasteriser
    // starts at the lightest step, where it would most likely end anyway, and is offered no
    // multisampling.
    explicit FrameQuality(const char* glRenderer, const RenderSettings& best = RenderSettings{});

    const RenderSettings& settings() const { return quality_.settings(); }
    int step() const { return quality_.step(); }
    int stepCount() const { return quality_.stepCount(); }

    // The user's choice, from now on: automatic follows the frames from the step it is at,
    // the others hold a step (one past the lightest is the lightest). A changed step
    // reaches the renderer through the next FrameDone.
    void Choose(const QualityChoice& choice);
    const QualityChoice& choice() const { return choice_; }

    // A frame's drawing starts now.
    void FrameStarted(Clock::time_point at) { started_ = at; }
    // ...and is done. A frame that drew nothing of the scene (no camera, no size yet) says
    // nothing of what drawing costs. Returns true when settings() changed: the renderer
    // takes them before the next frame.
    bool FrameDone(Clock::time_point at, bool drawn, int targetFps);

private:
    AdaptiveQuality quality_;
    QualityChoice choice_;
    bool changed_ = false; // by Choose, not yet told
    std::optional<Clock::time_point> started_;
};

} // namespace wp
