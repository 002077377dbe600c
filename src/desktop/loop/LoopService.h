// What a run loop does besides its frames, each piece optional: the control socket and the
// battery, the preference follower, the theme timer's lease. A host that cannot have one
// (the browser has no sockets) leaves it out; the loop itself knows none of them.
#pragma once

#include "desktop/loop/HostSurface.h"

namespace wp {

class LoopService {
public:
    virtual ~LoopService() = default;

    // Every pass of the loop, before it decides whether a frame runs.
    virtual void Poll() = 0;
    // Frames stop while this holds (a pause asked for, the battery), as if hidden.
    virtual bool pausesFrames() const { return false; }
    // The rate to pace at, given the one asked for so far (0 or less: the pacer's default).
    virtual int LimitFrameRate(int targetFps) const { return targetFps; }
    // After each frame that ran.
    virtual void FrameRan() {}
    // The wallpaper is not seen and sleeps: what only a seen one should hold is let go.
    virtual void Sleeping() {}
    // Before a wait: the descriptors whose input must end it are added to wait.readFds, and
    // wait.until is brought forward to when the service must be polled again (if sooner).
    virtual void AddWakeSources(LoopWait& wait) const { (void)wait; }
};

} // namespace wp
