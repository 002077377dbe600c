// The one run loop of the live wallpaper, over any host surface: it takes the surface's news,
// polls its services, decides whether a frame runs (seen, not paused, due by the frame-rate
// target, not held by the display), steps the session and has the frame drawn and presented.
// While nothing is seen it tells the wallpaper once and simulates nothing.
//
// Steppable: Step() does one pass and says what it waits for next, so a browser can call it
// from its animation-frame callback; RunUntilDone drives it on a native surface that blocks
// in Wait. Needs no window system, socket or thread of its own.
#pragma once

#include "desktop/loop/HostSurface.h"
#include "desktop/loop/LoopService.h"
#include "desktop/pacing/Pacer.h"
#include "desktop/pacing/RunFrameGate.h"
#include "platform/engine/Engine.h"

#include <functional>
#include <string>
#include <vector>

namespace wp {

class Camera;
class FrameQuality;
class Session;
struct RenderSettings;

// How a frame's picture is made: the scene renderer in the program, a fake in tests.
class LoopPainter {
public:
    virtual ~LoopPainter() = default;
    // Draws what camera sees of the engine's scene, sizePx framebuffer pixels.
    virtual void Render(Engine& engine, const Camera& camera, glm::ivec2 sizePx) = 0;
    // The labels the frame's GUI asked for, over the drawn scene.
    virtual void DrawLabels(Engine& engine) = 0;
    // Into framebuffer 0: the drawn frame, or black when nothing of the scene was drawn.
    virtual void Finish(bool drawn, glm::ivec2 sizePx) = 0;
    // The drawing quality to use from the next frame.
    virtual void UseSettings(const RenderSettings& settings) = 0;
};

class RunLoop final : private SurfaceListener {
public:
    using Clock = LoopClock;

    // The surface, session and painter must outlive the loop. now is the loop's clock.
    RunLoop(HostSurface& surface, Session& session, LoopPainter& painter,
            std::function<Clock::time_point()> now = Clock::now);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Frames report their time to it, and the painter takes its settings. Null: none.
    void SetFrameQuality(FrameQuality* quality) { quality_ = quality; }
    // Polled every pass, in the order added; each must outlive the loop.
    void AddService(LoopService& service) { services_.push_back(&service); }

    // What the user must read on top of the settings screen, after what is there already.
    void AddNotice(const std::string& text);
    // A preference file that could not be read at start-up is said where the user looks: on
    // the settings screen and as a desktop notification (notify; may be empty), not only on
    // standard error.
    void ReportLoadProblem(const std::function<void(const std::string& summary,
                                                    const std::string& body)>& notify);

    // A page of the settings screen by its class name; "" is the whole screen. Also what the
    // wallpaper's own multi-tap opens.
    void OpenSettings(const std::string& className);
    bool settingsOpen() const { return surface_.settingsOpen(); }
    // The surface can be seen now, at the engine's frame-rate target.
    bool Seen() const;
    // Ends the loop at the next pass.
    void Stop() { done_ = true; }
    bool done() const { return done_; }

    // One pass; returns what to wait for before the next one.
    const LoopWait& Step();

private:
    // SurfaceListener
    Input& input() override { return engine_.input(); }
    WallpaperHost& host() override { return host_; }
    Log& log() override { return engine_.log(); }
    void Resized(glm::ivec2 drawablePx) override;
    void Quit() override { done_ = true; }

    int FrameRate() const;
    bool Paused() const;
    const LoopWait& Sleep();
    const LoopWait& WaitFor(LoopWait::Until what, std::optional<Clock::time_point> until);
    void RunFrame(double realSeconds);

    HostSurface& surface_;
    Session& session_;
    Engine& engine_;
    WallpaperHost& host_;
    LoopPainter& painter_;
    std::function<Clock::time_point()> now_;
    std::vector<LoopService*> services_;
    FrameQuality* quality_ = nullptr;
    FramePacer pacer_;
    RunFrameGate gate_;
    FrameHooks hooks_;
    LoopWait wait_;
    std::string notice_;
    glm::ivec2 drawablePx_{0, 0};
    bool drawn_ = false;
    bool done_ = false;
};

// Steps the loop until it ends, sleeping on the surface between passes.
void RunUntilDone(RunLoop& loop, BlockingSurface& surface);

} // namespace wp
