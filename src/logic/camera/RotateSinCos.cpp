#include "camera/RotateSinCos.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Singleton.h"
#include "settings/AndroidPreferences.h"

#include <cmath>

namespace wp {

Ref<RotateSinCos> RotateSinCos::_instance;
glm::vec3 RotateSinCos::rot{0.0f};

namespace {
constexpr float kMultiplyByPower[] = {3.0f, 4.0f, 5.0f, 7.0f, 9.0f};
} // namespace

RotateSinCos& RotateSinCos::instance() {
    return FindOrCreateInstance(_instance, "_rotatesincos");
}

bool RotateSinCos::isActive() {
    return IsInstanceActive(_instance);
}

void RotateSinCos::SetSpeedCamera(std::int32_t p) {
    if (p >= 0 && p <= 4)
        multiply = kMultiplyByPower[p];
}

void RotateSinCos::OnUpdate() {
    if (!AndroidPreferences::instance().cameraGyroMoveAuto) {
        rot.x = 0.0f;
        rot.y = 0.0f;
        return;
    }
    Engine& e = engine();
    // Frequencies 0.3 and 0.5 times speed: a 3:5 Lissajous figure.
    const float t = e.time().time();
    rot.x = std::sin((t * 0.3f) * speed) * multiply;
    rot.y = std::cos((t * 0.5f) * speed) * multiply;
    // The object itself turns only as an editor preview; on a device CameraGyroRot carries
    // the offset to the rig.
    if (e.isPlaying() && e.isEditor())
        sceneObject().SetLocalRotation(EulerDegrees({rot.x, -rot.y, 0.0f}));
}

void RotateSinCos::VisitFields(FieldVisitor& v) {
    v.Visit("speed", speed);
    v.Visit("multiply", multiply);
    v.Visit("timeX", timeX);
    v.Visit("timeY", timeY);
}

} // namespace wp
