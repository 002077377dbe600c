// What the run loop needs of the place the wallpaper is shown: a window, the X11 desktop
// window, a Wayland background layer, a window a desktop shell shows as its background, a
// browser's canvas. The loop owns pacing, pauses, control, quality, the settings screen's
// opening and the preference follower; a surface says when a frame may be drawn, whether it
// is seen, its size, and presents. A new host is a new surface, never a copy of the loop.
//
// Everything is called on the loop's thread. Standard library and glm only, so that every
// host (the browser's too) can implement it.
#pragma once

#include <glm/vec2.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class Input;
class Log;
class WallpaperHost;

using LoopClock = std::chrono::steady_clock;

// What the surface tells the loop as it takes its news, and what it may use meanwhile.
class SurfaceListener {
public:
    // The engine's input: pointer, touch and keys that reach the wallpaper go here.
    virtual Input& input() = 0;
    // The host, for a settings screen that writes the store, and the wallpaper's log.
    virtual WallpaperHost& host() = 0;
    virtual Log& log() = 0;
    // The drawable's size changed to drawablePx (framebuffer pixels).
    virtual void Resized(glm::ivec2 drawablePx) = 0;
    // The wallpaper ends: the window closed, a stop signal, the output went away.
    virtual void Quit() = 0;

protected:
    ~SurfaceListener() = default;
};

class HostSurface {
public:
    virtual ~HostSurface() = default;

    // --- Each pass of the loop ---

    // Takes what happened since the last call (input, size changes, visibility, a request to
    // end) and tells listener. Never blocks.
    virtual void TakeNews(SurfaceListener& listener) = 0;
    // The surface can be seen at now: shown, not minimised, not covered, the screen not
    // blanked. targetFps is the rate frames are asked at (a surface that judges from the
    // display's frame callbacks needs it).
    virtual bool Seen(LoopClock::time_point now, int targetFps) const = 0;
    // nullopt: a frame may be drawn now. Otherwise the display has not taken the last one
    // yet (its frame callback is outstanding): wait for news, at most until the time given
    // (time_point::max(): no limit). A surface the display calls once a frame has none.
    virtual std::optional<LoopClock::time_point> FrameHeldUntil(LoopClock::time_point now,
                                                                int targetFps) const {
        (void)now;
        (void)targetFps;
        return std::nullopt;
    }

    // --- A frame: ReadSensors, the wallpaper drawn into the framebuffer, Present ---

    // Framebuffer pixels: what the renderer draws and the engine's screen size.
    virtual glm::ivec2 drawablePx() const = 0;
    // The motion sensors, or the pointer standing in for them, into input for a frame that
    // steps frameSeconds.
    virtual void ReadSensors(Input& input, float frameSeconds) = 0;
    // Shows the frame drawn into framebuffer 0 (with a settings screen drawn inside the
    // surface over it), and asks the display for the next frame callback where it has them.
    virtual void Present() = 0;
    // After the frame is measured: a settings window of the surface's own gets its events
    // and a frame. Also what keeps it drawing while the wallpaper sleeps, in Wait.
    virtual void AfterFrame() {}

    // --- The settings screen, inside the surface or in a window beside it ---

    // Opens the page of the settings screen with that class name ("" the whole screen), or
    // switches the open screen to it. False: no page has that name, nothing opened. Throws
    // std::runtime_error when the screen cannot be shown (no window for it): the loop says
    // it in the log and runs on.
    virtual bool OpenSettings(std::string_view className) = 0;
    virtual bool settingsOpen() const = 0;
    // What the user must read on top of the settings screen (the preference file's load
    // problem), now and whenever it opens.
    virtual void SetSettingsNotice(const std::string& notice) = 0;
};

// What a native surface waits on while the loop has nothing to do: besides its own events,
// readable descriptors (a control request, a preference edit) and a deadline.
struct LoopWait {
    enum class Until {
        Now,   // a frame ran: step again at once
        Frame, // a frame is due at `until`, or the display holds it: a short wait
        News,  // nothing to draw (hidden, paused): until something happens, or `until`
        Done,  // the loop ended
    };
    Until what = Until::Now;
    // nullopt: no limit. In the past or now: do not wait.
    std::optional<LoopClock::time_point> until;
    // Readable descriptors that end the wait (for native hosts; none on the web). A surface
    // may leave them unwatched in a short Frame wait: the next pass polls them anyway.
    std::vector<int> readFds;
};

// A surface that the loop's blocking driver can sleep on (every native host; the browser
// steps the loop from its animation-frame callback instead).
class BlockingSurface : public HostSurface {
public:
    // Blocks until wait says, or until the surface's own news (input, a frame callback, a
    // resize, a stop signal) arrives, whichever comes first; what arrived is taken by the
    // next TakeNews. Throws std::runtime_error when the display cannot be waited on.
    virtual void Wait(const LoopWait& wait) = 0;
};

} // namespace wp
