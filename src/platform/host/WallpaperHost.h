// The wallpaper host as the wallpaper sees it: the preference store, the host's events,
// the preview flag and requests to open a settings screen. A concrete host (the desktop
// program, a test) posts events; the engine raises them at the start of the next frame.
// Knows nothing of the engine that owns it.
#pragma once

#include "platform/event/Event.h"
#include "platform/host/PreferenceStore.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace wp {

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
    // Engine: raises the posted events in order through guard; a handler's error is
    // reported and the next event still goes out.
    void DispatchPosted(const EventGuard& guard);
    // The same through anything that guards an event as the engine does.
    template <class Frame>
        requires(!std::is_same_v<std::remove_cv_t<Frame>, EventGuard>)
    void DispatchPosted(Frame& frame) {
        DispatchPosted(EventGuard([&frame](std::string_view eventName,
                                           const std::function<void()>& raise) {
            frame.GuardEvent(eventName, raise);
        }));
    }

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
