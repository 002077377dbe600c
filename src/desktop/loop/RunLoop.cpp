/*
 * Each pass goes through Step, which leaves at the first reason not to draw: ended, hidden or
 * paused, held by the display, not yet due. A frame that passes them goes through RunFrame, where
 * the session is given the hooks set in the constructor, and drawn_ carries from them to Finish
 * whether a scene was rendered. The returns of Step share the one wait_ member, so a result holds
 * only until the next pass.
 */
#include "desktop/loop/RunLoop.h"

#include "desktop/session/Session.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "render/FrameQuality.h"

#include <algorithm>
#include <stdexcept>

namespace wp {

// The pacer's sleep does nothing, since the loop uses just NextStart and StartFrame and leaves
// waiting to the surface. now_ is declared before pacer_, so it is set when copied here.
RunLoop::RunLoop(HostSurface& surface, Session& session, LoopPainter& painter,
                 std::function<Clock::time_point()> now)
    : surface_(surface), session_(session), engine_(session.engine()), host_(session.host()),
      painter_(painter), now_(std::move(now)), pacer_(now_, [](FramePacer::TimePoint) {}) {
    host_.onOpenSettings = [this](const std::string& className) { OpenSettings(className); };
    hooks_.render = [this] {
        const Camera* camera = session_.camera();
        // drawn_ stays false on this path, so the labels are skipped and Finish shows black.
        if (camera == nullptr || drawablePx_.x <= 0 || drawablePx_.y <= 0)
            return;
        painter_.Render(engine_, *camera, drawablePx_);
        drawn_ = true;
    };
    hooks_.overlay = [this] {
        if (drawn_)
            painter_.DrawLabels(engine_);
    };
}

RunLoop::~RunLoop() {
    // The host is reached through the session, which outlives the loop, so a callback that
    // captured this would dangle.
    host_.onOpenSettings = nullptr;
}

void RunLoop::AddNotice(const std::string& text) {
    if (text.empty())
        return;
    notice_ = notice_.empty() ? text : notice_ + "\n" + text;
    surface_.SetSettingsNotice(notice_);
}

void RunLoop::ReportLoadProblem(
    const std::function<void(const std::string&, const std::string&)>& notify) {
    const PreferenceFile* file = session_.file();
    if (file == nullptr || file->loadProblem().empty())
        return;
    AddNotice("The settings file could not be read: " + file->loadProblem());
    if (notify)
        notify("Live wallpaper: the settings file could not be read", file->loadProblem());
}

void RunLoop::OpenSettings(const std::string& className) {
    try {
        if (!surface_.OpenSettings(className))
            engine_.log().Warning("no settings screen is named \"" + className +
                                  "\"; nothing opens");
    } catch (const std::runtime_error& e) {
        engine_.log().Warning(e.what());
    }
}

bool RunLoop::Seen() const {
    return surface_.Seen(now_(), engine_.targetFrameRate());
}

void RunLoop::Resized(glm::ivec2 drawablePx) {
    session_.SetScreen(drawablePx);
    host_.PostDesiredSizeChanged(drawablePx.x, drawablePx.y);
}

int RunLoop::FrameRate() const {
    int fps = engine_.targetFrameRate();
    // Each service receives the rate the one before it returned: from 60, limits of 30 and then 20
    // leave 20.
    for (const LoopService* service : services_)
        fps = service->LimitFrameRate(fps);
    return fps;
}

bool RunLoop::Paused() const {
    return std::any_of(services_.begin(), services_.end(),
                       [](const LoopService* service) { return service->pausesFrames(); });
}

const LoopWait& RunLoop::WaitFor(LoopWait::Until what, std::optional<Clock::time_point> until) {
    wait_.what = what;
    wait_.until = until;
    // wait_ is reused, so the descriptors of earlier passes would pile up. until is set before the
    // services run because they may bring it forward.
    wait_.readFds.clear();
    if (what == LoopWait::Until::Frame || what == LoopWait::Until::News) {
        for (const LoopService* service : services_)
            service->AddWakeSources(wait_);
    }
    return wait_;
}

const LoopWait& RunLoop::Sleep() {
    // No frame will carry the event, so the wallpaper hears it now (and turns its gyroscope
    // off) before the loop sleeps.
    host_.DispatchPosted(engine_);
    for (LoopService* service : services_)
        service->Sleeping();
    return WaitFor(LoopWait::Until::News, std::nullopt);
}

const LoopWait& RunLoop::Step() {
    if (!done_)
        surface_.TakeNews(*this);
    if (!done_) {
        for (LoopService* service : services_)
            service->Poll();
    }
    // TakeNews can end the loop through Quit, so done_ is read again before the services and
    // before a frame.
    if (done_)
        return WaitFor(LoopWait::Until::Done, std::nullopt);

    const int fps = FrameRate();
    const Clock::time_point now = now_();
    const FrameDecision decision = gate_.Next(surface_.Seen(now, fps) && !Paused());
    if (decision.postVisibility)
        host_.PostVisibilityChanged(*decision.postVisibility);
    if (!decision.runFrame)
        return Sleep();
    // Done before the display is asked: the gate says this once, and if the frame is held the
    // pacer stays restarted until StartFrame runs in a later pass.
    if (decision.restartPacing)
        pacer_.Restart();
    if (const auto held = surface_.FrameHeldUntil(now, fps)) {
        // The display has the last frame still; its callback, or the surface turning
        // hidden, ends the wait.
        if (*held == Clock::time_point::max())
            return WaitFor(LoopWait::Until::Frame, std::nullopt);
        return WaitFor(LoopWait::Until::Frame, *held);
    }
    if (const auto start = pacer_.NextStart(fps, now))
        return WaitFor(LoopWait::Until::Frame, *start);

    const double realSeconds = pacer_.StartFrame(fps, now);
    // The drawing is timed from here: the waits for the frame-rate target and the display,
    // and a hidden or paused surface, are no work.
    if (quality_)
        quality_->FrameStarted(now_());
    RunFrame(realSeconds);
    for (LoopService* service : services_)
        service->FrameRan();
    if (quality_ && quality_->FrameDone(now_(), drawn_, fps))
        painter_.UseSettings(quality_->settings());
    surface_.AfterFrame();
    return WaitFor(LoopWait::Until::Now, std::nullopt);
}

void RunLoop::RunFrame(double realSeconds) {
    // The sensors get the capped step but the session the full time: with a maximum of 0.1, a
    // 2-second gap gives 0.1 here and 2 to the session.
    const float step = std::min(static_cast<float>(realSeconds), engine_.time().maximumDeltaTime());
    surface_.ReadSensors(engine_.input(), step);
    // Read once, before the session steps, so that the render hook and Finish use the same size.
    drawablePx_ = surface_.drawablePx();
    drawn_ = false;
    session_.Step(realSeconds, hooks_);
    painter_.Finish(drawn_, drawablePx_);
    surface_.Present();
}

void RunUntilDone(RunLoop& loop, BlockingSurface& surface) {
    for (;;) {
        const LoopWait& wait = loop.Step();
        if (wait.what == LoopWait::Until::Done)
            return;
        if (wait.what != LoopWait::Until::Now)
            surface.Wait(wait);
    }
}

} // namespace wp
