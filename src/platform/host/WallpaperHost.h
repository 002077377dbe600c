// The wallpaper host as the wallpaper sees it: the preference store, the host's events,
// the preview flag and requests to open a settings screen. A concrete host (the desktop
// program, a test) posts events; the engine raises them at the start of the next frame.
#pragma once

#include "platform/engine/Event.h"
#include "platform/host/PreferenceStore.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace wp {

class Engine;

class WallpaperHost {
public:
    WallpaperHost();

    PreferenceStore& preferences() { return *preferences_; }
    void SetPreferences(std::shared_ptr<PreferenceStore> store);

    Event<const std::string&> onPreferenceChanged;                       // key
    Event<const std::string&, const std::string&> onCustomEventReceived; // name, data
    Event<bool> onVisibilityChanged;                                     // visible
    Event<int, int> onDesiredSizeChanged;                                // width, height

    bool isPreview() const { return preview_; }
    void SetPreview(bool preview) { preview_ = preview; }
    // The host's own visibility (what it last posted), for the frame loop.
    bool isVisible() const { return visible_; }

    // Settings screens. Each request is recorded (an empty name for the default screen)
    // and handed to the concrete host through onOpenSettings.
    void StartDefaultSettingsActivity();
    void StartActivity(const std::string& className);
    const std::vector<std::string>& settingsRequests() const { return settingsRequests_; }
    std::function<void(const std::string& className)> onOpenSettings;

    // Events for the next frame.
    void PostPreferenceChanged(std::string key);
    void PostCustomEvent(std::string name, std::string data);
    void PostVisibilityChanged(bool visible);
    void PostDesiredSizeChanged(int width, int height);
    // Engine: raises the posted events in order; a handler's error is reported and the
    // next event still goes out.
    void DispatchPosted(Engine& engine);

private:
    struct PreferenceChanged {
        std::string key;
    };
    struct Custom {
        std::string name, data;
    };
    struct Visibility {
        bool visible;
    };
    struct DesiredSize {
        int width, height;
    };
    using Posted = std::variant<PreferenceChanged, Custom, Visibility, DesiredSize>;

    std::shared_ptr<PreferenceStore> preferences_;
    bool preview_ = false;
    bool visible_ = true;
    std::vector<std::string> settingsRequests_;
    std::deque<Posted> posted_;
};

} // namespace wp
