#include "render/AdaptiveQuality.h"

#include <algorithm>

namespace wp {

AdaptiveQuality::AdaptiveQuality(const RenderSettings& best, int startStep) {
    RenderSettings s = best;
    steps_.push_back(s);
    while (s.msaaSamples > 1) {
        s.msaaSamples /= 2;
        steps_.push_back(s);
    }
    while (s.trailSubdivisions > 1) {
        s.trailSubdivisions /= 2;
        steps_.push_back(s);
    }
    if (s.bloom && s.glowResolution == 0) {
        s.glowResolution = 1;
        steps_.push_back(s);
    }
    for (const float scale : kTrailScales) {
        if (scale < s.trailScale) {
            s.trailScale = scale;
            steps_.push_back(s);
        }
    }
    step_ = std::clamp(startStep, 0, stepCount() - 1);
}

bool AdaptiveQuality::Hold(int step) {
    held_ = true;
    const int before = step_;
    step_ = std::clamp(step, 0, stepCount() - 1);
    return step_ != before;
}

void AdaptiveQuality::StartWindow(double nowSeconds) {
    windowStart_ = nowSeconds;
    frames_ = missed_ = roomy_ = 0;
}

bool AdaptiveQuality::OnFrame(double nowSeconds, double workSeconds, double targetFps) {
    if (lastFrame_ < 0 || nowSeconds - lastFrame_ > kGapSeconds || targetFps != lastTarget_) {
        // The first frame, the first after a pause or a new target: its time says nothing
        // of the frames around it.
        lastFrame_ = nowSeconds;
        lastTarget_ = targetFps;
        StartWindow(nowSeconds);
        return false;
    }
    lastFrame_ = nowSeconds;
    if (!(targetFps > 0.0) || held_)
        return false;
    const double budget = 1.0 / std::max(targetFps, kJudgeFps);
    ++frames_;
    missed_ += workSeconds > budget ? 1 : 0;
    roomy_ += workSeconds < kRoomShare * budget ? 1 : 0;
    if (nowSeconds - windowStart_ < kWindowSeconds)
        return false;

    const int before = step_;
    if (2 * missed_ > frames_ && step_ + 1 < stepCount()) {
        ++step_;
        // A step up that could not be held waits longer before the next try.
        if (lastChangeWasUp_)
            holdUp_ = std::min(2.0 * holdUp_, kLongestHoldUpSeconds);
        lastChangeWasUp_ = false;
    } else if (roomy_ == frames_ && step_ > 0 && nowSeconds - lastChange_ >= holdUp_) {
        --step_;
        lastChangeWasUp_ = true;
    } else if (missed_ == 0 && lastChangeWasUp_ && nowSeconds - lastChange_ >= holdUp_) {
        // The step up held: the next one may come as soon as the first did.
        holdUp_ = kFirstHoldUpSeconds;
        lastChangeWasUp_ = false;
    }
    StartWindow(nowSeconds);
    if (step_ == before)
        return false;
    lastChange_ = nowSeconds;
    return true;
}

} // namespace wp
