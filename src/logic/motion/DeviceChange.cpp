#include "motion/DeviceChange.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/Singleton.h"

namespace wp {

Ref<DeviceChange> DeviceChange::_instance;
Event<glm::vec2> DeviceChange::OnResolutionChange;
Event<DeviceOrientation> DeviceChange::OnOrientationChange;
float DeviceChange::CheckDelay = 0.2f;
glm::vec2 DeviceChange::resolution{0.0f, 0.0f};
DeviceOrientation DeviceChange::orientation = DeviceOrientation::Unknown;
bool DeviceChange::isAliveFlag = true;

DeviceChange& DeviceChange::instance() {
    return FindOrCreateInstance(_instance, "_devicechange");
}

bool DeviceChange::isActive() {
    return IsInstanceActive(_instance);
}

void DeviceChange::OnCreate() {
    // The interval is read once: a later CheckDelay does not change it.
    InvokeRepeating("CheckForChange", 0.02f, CheckDelay, [this] { CheckForChange(); });
}

void DeviceChange::OnDestroy() {
    isAliveFlag = false;
}

void DeviceChange::CheckForChange() {
    const Screen& screen = engine().screen();
    const glm::vec2 size{static_cast<float>(screen.width), static_cast<float>(screen.height)};
    if (resolution.x != size.x || resolution.y != size.y) {
        resolution = size;
        OnResolutionChange.Raise(resolution);
    }
    // Lying flat says nothing about which way up the screen is: never stored, never raised.
    const DeviceOrientation now = screen.orientation;
    if (now == DeviceOrientation::Unknown || now == DeviceOrientation::FaceUp ||
        now == DeviceOrientation::FaceDown) {
        return;
    }
    if (now != orientation) {
        orientation = now;
        OnOrientationChange.Raise(orientation);
    }
}

void DeviceChange::Enabled() {
    const Screen& screen = engine().screen();
    resolution = {static_cast<float>(screen.width), static_cast<float>(screen.height)};
    orientation = screen.orientation;
}

void DeviceChange::VisitFields(FieldVisitor& /*v*/) {
    // Every field is class-wide; the registry's statics visitor shows them.
}

} // namespace wp
