#include "desktop/run/LayerBackgroundSurface.h"

#include "desktop/display/SdlLibrary.h"
#include "desktop/display/Sensors.h"
#include "desktop/display/StopSignals.h"
#include "desktop/display/wayland/LayerBackground.h"
#include "desktop/display/wayland/SwayWindows.h"
#include "desktop/display/wayland/WaylandConnection.h"
#include "desktop/display/wayland/WaylandSeat.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

namespace wp {

namespace {

// How often an open settings window redraws and reads its events, whatever the background
// does meanwhile.
constexpr int kSettingsRedrawMs = 33;

} // namespace

LayerBackgroundSurface::LayerBackgroundSurface(SdlLibrary& sdl, WaylandConnection& connection,
                                               LayerBackground& background, WaylandSeat& seat,
                                               Sensors& sensors, StopSignals& signals,
                                               WallpaperHost& host, Input& input)
    : sdl_(sdl), connection_(connection), background_(background), seat_(seat), sensors_(sensors),
      signals_(signals), input_(input), beside_(host, {.tiltSensor = !sensors.usesPointer()}) {}

LayerBackgroundSurface::~LayerBackgroundSurface() {
    // What ends after the surface (the renderer is made before it and ends after) frees its
    // GL objects in the background's context, not in the settings window's or in none.
    background_.MakeCurrent();
}

void LayerBackgroundSurface::TakeNews(SurfaceListener& listener) {
    // What the listeners gathered: input, the frame callback, configures, a closed surface,
    // a stop signal.
    if (signals_.Stopped() || background_.closed()) {
        listener.Quit();
        return;
    }
    if (sway_)
        sway_->Drain();
    if (background_.TakeFrameDone())
        watch_.Arrived();
    if (background_.TakeResize()) {
        seat_.SetSurfaceSize(background_.surfaceSize());
        listener.Resized(background_.bufferSize());
    }
    const RunInput::Geometry geometry{background_.surfaceSize(), background_.bufferSize()};
    for (const SDL_Event& event : seat_.events())
        input_.Handle(event, false, false, geometry);
    seat_.events().clear();
}

bool LayerBackgroundSurface::Seen(LoopClock::time_point now, int targetFps) const {
    // The compositor shows the surface and no windows hide it.
    return watch_.Visible(now, targetFps) && !(sway_ && sway_->Covered());
}

std::optional<LoopClock::time_point>
LayerBackgroundSurface::FrameHeldUntil(LoopClock::time_point now, int targetFps) const {
    if (watch_.frameDue())
        return std::nullopt;
    // At most until the surface would count as hidden.
    const int ms = watch_.WaitMs(now, targetFps);
    if (ms < 0)
        return LoopClock::time_point::max();
    return now + std::chrono::milliseconds(ms);
}

glm::ivec2 LayerBackgroundSurface::drawablePx() const {
    return background_.bufferSize();
}

void LayerBackgroundSurface::ReadSensors(Input& input, float frameSeconds) {
    SDL_SensorUpdate();
    sensors_.Feed(input, seat_.pointer(), glm::vec2(background_.surfaceSize()), frameSeconds);
}

void LayerBackgroundSurface::Present() {
    background_.SwapWithFrameCallback();
    watch_.Requested(LoopClock::now());
}

void LayerBackgroundSurface::AfterFrame() {
    ServeSettingsWindow();
}

bool LayerBackgroundSurface::OpenSettings(std::string_view className) {
    // SDL leaves its own context current, also when the window could not be made.
    struct BackgroundCurrentAfter {
        LayerBackground& background;
        ~BackgroundCurrentAfter() { background.MakeCurrent(); }
    } current{background_};
    if (!beside_.isOpen())
        sdl_.NeedVideo();
    // A Wayland client cannot place its windows; the compositor centres or tiles it.
    return beside_.Open(className, glm::ivec2(0, 0), background_.surfaceSize());
}

void LayerBackgroundSurface::Wait(const LoopWait& wait) {
    int timeoutMs = -1;
    if (wait.until) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*wait.until - LoopClock::now());
        timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 3600000));
    }
    // An open settings window is served on the way, at its own pace.
    if (beside_.isOpen())
        timeoutMs = timeoutMs < 0 ? kSettingsRedrawMs : std::min(timeoutMs, kSettingsRedrawMs);
    waitFds_.clear();
    waitFds_.push_back({signals_.fd(), POLLIN, 0});
    for (const int fd : wait.readFds)
        waitFds_.push_back({fd, POLLIN, 0});
    if (sway_ && sway_->fd() >= 0)
        waitFds_.push_back({sway_->fd(), POLLIN, 0});
    connection_.Wait(timeoutMs, waitFds_);
    ServeSettingsWindow();
}

void LayerBackgroundSurface::ServeSettingsWindow() {
    if (!beside_.isOpen())
        return;
    beside_.Serve();
    background_.MakeCurrent();
}

} // namespace wp
