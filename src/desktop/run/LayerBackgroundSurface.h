// The Wayland background layer of one output as the run loop's surface. A frame may be drawn
// once the compositor's frame callback for the previous one came; a callback that stays away
// means the surface is not seen. The loop sleeps in one poll() set (the compositor, the stop
// signals, the loop's descriptors), so input, edits and signals are heard while it waits. The
// settings screen opens in an ordinary window of its own.
#pragma once

#include "desktop/display/RunInput.h"
#include "desktop/display/wayland/FrameCallbackWatch.h"
#include "desktop/loop/HostSurface.h"
#include "desktop/screen/SettingsBeside.h"

#include <poll.h>

#include <vector>

namespace wp {

class LayerBackground;
class SdlLibrary;
class Sensors;
class StopSignals;
class SwayWindows;
class WaylandConnection;
class WaylandSeat;

class LayerBackgroundSurface : public BlockingSurface {
public:
    // sdl opens its video for the settings window when it first opens. input is the engine's.
    LayerBackgroundSurface(SdlLibrary& sdl, WaylandConnection& connection,
                           LayerBackground& background, WaylandSeat& seat, Sensors& sensors,
                           StopSignals& signals, WallpaperHost& host, Input& input);
    ~LayerBackgroundSurface() override;
    LayerBackgroundSurface(const LayerBackgroundSurface&) = delete;
    LayerBackgroundSurface& operator=(const LayerBackgroundSurface&) = delete;

    void TakeNews(SurfaceListener& listener) override;
    bool Seen(LoopClock::time_point now, int targetFps) const override;
    std::optional<LoopClock::time_point> FrameHeldUntil(LoopClock::time_point now,
                                                        int targetFps) const override;
    glm::ivec2 drawablePx() const override;
    void ReadSensors(Input& input, float frameSeconds) override;
    void Present() override;
    void AfterFrame() override;
    bool OpenSettings(std::string_view className) override;
    bool settingsOpen() const override { return beside_.isOpen(); }
    void SetSettingsNotice(const std::string& notice) override { beside_.SetNotice(notice); }
    void Wait(const LoopWait& wait) override;

    // sway's windows, which tell when tiled windows hide the output; nullptr elsewhere.
    void FollowSwayWindows(SwayWindows* sway) { sway_ = sway; }

private:
    // The settings window's events and one frame of it; the background's context is made
    // current again afterwards, as SDL leaves its own.
    void ServeSettingsWindow();

    SdlLibrary& sdl_;
    WaylandConnection& connection_;
    LayerBackground& background_;
    WaylandSeat& seat_;
    Sensors& sensors_;
    StopSignals& signals_;
    RunInput input_;
    FrameCallbackWatch watch_;
    SettingsBeside beside_;
    SwayWindows* sway_ = nullptr;
    std::vector<pollfd> waitFds_; // the signals' and the loop's, for one wait
};

} // namespace wp
