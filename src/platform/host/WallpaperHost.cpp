/*
 * Queues host events until DispatchPosted raises them in posting order, and keeps a preference
 * store behind the host at all times. The Post methods only append to one shared queue, so no
 * handler runs inside them. Settings requests bypass that queue and reach the onOpenSettings
 * callback, if one is set, before the call returns.
 */
#include "platform/host/WallpaperHost.h"

#include "platform/host/MemoryPreferenceStore.h"

namespace wp {

WallpaperHost::WallpaperHost() : preferences_(std::make_shared<MemoryPreferenceStore>()) {}

void WallpaperHost::SetPreferences(std::shared_ptr<PreferenceStore> store) {
    // Null falls back to a new in-memory store, because preferences() dereferences this pointer.
    preferences_ = store ? std::move(store) : std::make_shared<MemoryPreferenceStore>();
}

void WallpaperHost::StartDefaultSettingsActivity() {
    settingsRequests_.emplace_back();
    if (onOpenSettings)
        onOpenSettings({});
}

void WallpaperHost::StartActivity(const std::string& className) {
    settingsRequests_.push_back(className);
    if (onOpenSettings)
        onOpenSettings(className);
}

void WallpaperHost::PostPreferenceChanged(std::string key) {
    posted_.push_back(PreferenceChanged{std::move(key)});
}
void WallpaperHost::PostCustomEvent(std::string name, std::string data) {
    posted_.push_back(Custom{std::move(name), std::move(data)});
}
void WallpaperHost::PostVisibilityChanged(bool visible) {
    // Takes effect at once, so isVisible() can differ from what handlers have heard until the next
    // dispatch.
    visible_ = visible;
    posted_.push_back(Visibility{visible});
}
void WallpaperHost::PostDesiredSizeChanged(int width, int height) {
    posted_.push_back(DesiredSize{width, height});
}

void WallpaperHost::DispatchPosted(const EventGuard& guard) {
    while (!posted_.empty()) {
        // Moved out and popped before raising, so a handler may post more events; those go out in
        // this same call.
        Posted e = std::move(posted_.front());
        posted_.pop_front();
        if (auto* p = std::get_if<PreferenceChanged>(&e)) {
            guard("preference changed", [&] { onPreferenceChanged.Raise(p->key); });
        } else if (auto* c = std::get_if<Custom>(&e)) {
            guard("custom event", [&] { onCustomEventReceived.Raise(c->name, c->data); });
        } else if (auto* v = std::get_if<Visibility>(&e)) {
            guard("visibility changed", [&] { onVisibilityChanged.Raise(v->visible); });
        } else if (auto* d = std::get_if<DesiredSize>(&e)) {
            guard("desired size changed", [&] { onDesiredSizeChanged.Raise(d->width, d->height); });
        }
    }
}

} // namespace wp
