// Holds the frame-rate target by trading drawing quality for time: when frames miss the
// target for a second, the renderer's settings step down one step; when a second shows
// room to spare, they step back up. Plain logic on the frame times it is told, so any
// clock (a real one, a test's) drives it; it knows nothing of GL.
#pragma once

#include "render/RenderSettings.h"

#include <vector>

namespace wp {

class AdaptiveQuality {
public:
    // The steps from best to lightest, best being `best` itself: fewer samples a pixel,
    // then fewer curve samples per trail segment, then the glow from a coarser image, then
    // the trails drawn at half the frame's size.
    // startStep is clamped to the steps there are: kLightest starts at the last.
    explicit AdaptiveQuality(const RenderSettings& best, int startStep = 0);
    static constexpr int kLightest = 1 << 20;
    // The trails' shares of the frame's size, the last steps.
    static constexpr float kTrailScales[] = {0.8f, 0.65f, 0.55f};

    // One drawn frame: nowSeconds on a steady clock when it was done, workSeconds what
    // making it took (not the wait for its turn), targetFps the rate to hold. Returns true
    // when settings() changed.
    bool OnFrame(double nowSeconds, double workSeconds, double targetFps);

    // Keeps the steps at step (clamped to those there are) whatever the frames take, until
    // Follow(). Returns true when settings() changed.
    bool Hold(int step);
    // The steps follow the frame times again, from the step held.
    void Follow() { held_ = false; }
    bool held() const { return held_; }

    const RenderSettings& settings() const { return steps_[static_cast<std::size_t>(step_)]; }
    int step() const { return step_; }
    int stepCount() const { return static_cast<int>(steps_.size()); }

    // Timing table (seconds of frames, not of wall clock while hidden):
    //   a window closes after kWindowSeconds of frames;
    //   more than half of its frames over budget: one step down;
    //   every frame under kRoomShare of the budget, and kHoldUp since the last change
    //   (doubled each time a step up had to be taken back): one step up.
    // The budget is a frame at the target, but never longer than a frame at kJudgeFps: a
    // target below it is time saved (a battery, a cooler machine), not room for heavier
    // drawing that looks much the same.
    static constexpr double kWindowSeconds = 1.0;
    static constexpr double kRoomShare = 0.6;
    static constexpr double kJudgeFps = 60.0;
    static constexpr double kFirstHoldUpSeconds = 2.0;
    static constexpr double kLongestHoldUpSeconds = 64.0;
    // A gap this long between frames (the wallpaper was hidden) starts a new window.
    static constexpr double kGapSeconds = 0.5;

private:
    void StartWindow(double nowSeconds);

    std::vector<RenderSettings> steps_;
    int step_ = 0;
    double windowStart_ = 0;
    double lastFrame_ = -1;
    double lastChange_ = 0;
    double lastTarget_ = 0;
    bool lastChangeWasUp_ = false;
    bool held_ = false;
    double holdUp_ = kFirstHoldUpSeconds;
    int frames_ = 0, missed_ = 0, roomy_ = 0;
};

} // namespace wp
