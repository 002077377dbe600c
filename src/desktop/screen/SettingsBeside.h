// The settings screen in a window of its own beside a background surface, for every host
// whose surface sits below the other windows (drawn inside it, the screen would too): opened
// by a page's class name, kept while the user has it open, dropped once they close it.
#pragma once

#include "desktop/screen/SettingsScreenModel.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <string_view>

union SDL_Event;

namespace wp {

class SettingsWindow;
class WallpaperHost;

class SettingsBeside {
public:
    SettingsBeside(WallpaperHost& host, SettingsScreenDevice device);
    ~SettingsBeside();
    SettingsBeside(const SettingsBeside&) = delete;
    SettingsBeside& operator=(const SettingsBeside&) = delete;

    // Shows the page with that class name ("" the whole screen) in the open window, or opens
    // one centred on the rectangle (desktop pixels). False: no page has that name. Throws
    // std::runtime_error when SDL cannot make the window. SDL's video must be initialised.
    bool Open(std::string_view className, glm::ivec2 centreOnPx, glm::ivec2 centreOnSizePx);
    bool isOpen() const { return window_ != nullptr; }
    // On top of every page, now and in a window opened later.
    void SetNotice(const std::string& notice);

    // True when the event was the window's (it is consumed).
    bool HandleEvent(const SDL_Event& event);
    // One frame of the window, if open.
    void Draw();
    // For a host whose own events are not SDL's: the window's events, then a frame.
    void Serve();

private:
    void DropIfClosed();

    WallpaperHost& host_;
    SettingsScreenDevice device_;
    std::unique_ptr<SettingsWindow> window_;
    std::string notice_;
};

} // namespace wp
