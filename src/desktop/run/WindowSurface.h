// The wallpaper's SDL window as the run loop's surface: a window, full screen, or the X11
// desktop background. Paced by the loop's own sleep (no vertical-blank wait), seen as the
// window says (shown, not minimised, not covered), and asleep in SDL's event wait while
// hidden, woken by SDL's events or, through an SDL event posted from another thread, by the
// loop's descriptors. The settings screen opens inside the window, or in a window of its own
// beside it where the window is a background (below every other window).
#pragma once

#include "desktop/display/IdleWaker.h"
#include "desktop/display/RunInput.h"
#include "desktop/loop/HostSurface.h"
#include "desktop/screen/ImGuiLayer.h"
#include "desktop/screen/SettingsBeside.h"
#include "desktop/screen/SettingsScreen.h"

#include <SDL.h>

#include <optional>
#include <vector>

namespace wp {

class Sensors;
class Window;

class WindowSurface : public BlockingSurface {
public:
    enum class SettingsPlace {
        Inside, // drawn over the wallpaper in its own window
        Beside, // a window of its own, for a window that is the desktop's background
    };

    // The window's GL context must be current. input is the engine's.
    WindowSurface(Window& window, Sensors& sensors, WallpaperHost& host, Input& input,
                  SettingsPlace settingsPlace);
    ~WindowSurface() override;
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    void TakeNews(SurfaceListener& listener) override;
    bool Seen(LoopClock::time_point now, int targetFps) const override;
    glm::ivec2 drawablePx() const override;
    void ReadSensors(Input& input, float frameSeconds) override;
    void Present() override;
    void AfterFrame() override;
    bool OpenSettings(std::string_view className) override;
    bool settingsOpen() const override;
    void SetSettingsNotice(const std::string& notice) override;
    void Wait(const LoopWait& wait) override;

private:
    void HandleEvent(const SDL_Event& event, SurfaceListener& listener);
    RunInput::Geometry Geometry() const;

    Window& window_;
    Sensors& sensors_;
    // Only where the screen opens inside the window: a background's opens beside it, with a
    // layer of its own, and its shaders and font need not be held all day.
    std::optional<ImGuiLayer> imgui_;
    SettingsScreen screen_;  // inside the window
    SettingsBeside beside_;  // beside the desktop background
    RunInput input_;
    SettingsPlace settingsPlace_;
    Uint32 wakeEvent_ = static_cast<Uint32>(-1);
    std::optional<IdleWaker> waker_;
    std::vector<pollfd> wakeFds_;
    std::optional<SDL_Event> woken_; // what ended the last wait, for the next TakeNews
    bool quitting_ = false;
};

} // namespace wp
