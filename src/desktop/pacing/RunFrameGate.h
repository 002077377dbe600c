// Decides, once per pass of the window's loop, whether a frame runs and what the wallpaper
// must hear first. Hidden means no simulation and no drawing; each change of visibility is
// reported exactly once. Standard library only, so the rules can be tested without a window.
#pragma once

#include <optional>

namespace wp {

struct FrameDecision {
    // Post this visibility to the host before anything else; nullopt: it did not change.
    std::optional<bool> postVisibility;
    // The first frame after a pause starts a new pacing schedule, so the simulation resumes
    // with one ordinary step.
    bool restartPacing = false;
    // Simulate and draw a frame. False: the wallpaper is hidden; the loop delivers what was
    // posted and sleeps until an event arrives.
    bool runFrame = false;
};

class RunFrameGate {
public:
    // visible: the window can be seen now (shown, not minimised, not fully covered).
    FrameDecision Next(bool visible);

    // What the wallpaper last heard; it starts visible, as the host does.
    bool reportedVisible() const { return reported_; }

private:
    bool reported_ = true;
};

} // namespace wp
