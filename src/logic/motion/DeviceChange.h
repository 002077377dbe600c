// Polls the screen size and the device orientation a few times a second and raises the
// class-wide events when either changed. All state is class-wide, so handlers can be
// subscribed before any watcher exists.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Screen.h"
#include "platform/event/Event.h"

#include <glm/vec2.hpp>

namespace wp {

class DeviceChange : public Component {
    WP_COMPONENT(DeviceChange)
public:
    static Ref<DeviceChange> _instance;
    static Event<glm::vec2> OnResolutionChange;          // new (width, height), pixels
    static Event<DeviceOrientation> OnOrientationChange; // new upright or landscape orientation
    static float CheckDelay;              // seconds between checks (read when a watcher starts)
    static glm::vec2 resolution;          // last screen size seen
    static DeviceOrientation orientation; // last upright or landscape orientation seen
    // "isAlive" in scene files and dumps; false once a watcher is destroyed, read by nothing.
    // Named apart from Component::isAlive(), which the engine relies on.
    static bool isAliveFlag;

    // The stored watcher, else the first in the scene, else a new one on "_devicechange".
    static DeviceChange& instance();
    static bool isActive();

    // One check: raises OnResolutionChange and/or OnOrientationChange where they changed.
    void CheckForChange();
    // Records the current size and orientation without raising anything.
    void Enabled();

    void OnCreate() override;
    void OnDestroy() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
