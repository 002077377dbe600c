// Tells from the compositor's frame callbacks whether the background can be seen: a
// compositor sends none to a surface it does not show (under a fullscreen window, on a
// switched-off output), so a callback that stays away for a few frame intervals means
// hidden, and the next one that arrives means shown again. Standard library only.
#pragma once

#include <chrono>

namespace wp {

class FrameCallbackWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A callback later than this many frame intervals of the target rate means hidden...
    static constexpr int kHiddenAfterFrames = 4;
    // ...but never sooner than this, so a compositor that is merely slow for a moment
    // (a busy CPU rasteriser) does not flap the wallpaper between hidden and shown.
    static constexpr std::chrono::milliseconds kHiddenAfterAtLeast{250};

    // How long a requested callback may take before the surface counts as hidden.
    static Clock::duration HiddenAfter(int targetFps);

    // A frame was committed with a callback request at now.
    void Requested(Clock::time_point now);
    // The callback arrived: the surface shows.
    void Arrived();

    // Whether a frame may be drawn: no callback is outstanding.
    bool frameDue() const { return !waiting_; }
    // Shown, unless the outstanding callback is later than HiddenAfter(targetFps).
    bool Visible(Clock::time_point now, int targetFps) const;
    // Milliseconds to wait for the outstanding callback before Visible turns false (rounded
    // up, at least 0), or -1 when there is nothing left to time: no callback is outstanding
    // or the surface counts as hidden already, so the wait has no limit.
    int WaitMs(Clock::time_point now, int targetFps) const;

private:
    bool waiting_ = false;
    Clock::time_point requestedAt_{};
};

} // namespace wp
