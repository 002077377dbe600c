#include "camera/CameraGyroRot.h"

#include "camera/RotateSinCos.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Singleton.h"
#include "scene/Manager.h"
#include "settings/AndroidPreferences.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace wp {

Ref<CameraGyroRot> CameraGyroRot::_instance;
bool CameraGyroRot::initialized = false;

namespace {

constexpr float kSpeedGyroByPower[] = {8.0f, 12.0f, 15.0f, 18.0f, 22.0f};

// Inclusive bounds map to themselves; the comparisons are written out so that the order of
// the tests (low bound first) stays as the tilt expects.
float ClampRange(float value, float range) {
    if (value <= -range)
        return -range;
    if (value >= range)
        return range;
    return value;
}

// The sensor step of one frame: delta time times the sensitivity, independent of the time
// scale. A time scale of 0 (a paused game) would make it 0 / 0 and poison the angles and
// the ring buffer with NaN for good, so a paused frame adds no step.
float StepFactor(const Time& time, float speedGyro) {
    const float scale = time.timeScale();
    if (scale == 0.0f)
        return 0.0f;
    return (time.deltaTime() * speedGyro) * (1.0f / scale);
}

} // namespace

CameraGyroRot& CameraGyroRot::instance() {
    return FindOrCreateInstance(_instance, "_camgyrorot");
}

bool CameraGyroRot::isActive() {
    return IsInstanceActive(_instance);
}

void CameraGyroRot::SetSpeedGyro(std::int32_t g) {
    if (g >= 0 && g <= 4)
        speedGyro = kSpeedGyroByPower[g];
}

void CameraGyroRot::OnStart() {
    Engine& e = engine();
    gyroAvail = e.input().gyroscopeAvailable();
    e.input().gyro().enabled = true;
    if (accMax < 1) {
        throw std::invalid_argument("CameraGyroRot.accMax must be at least 1, is " +
                                    std::to_string(accMax));
    }
    accDelta.assign(static_cast<std::size_t>(accMax), glm::vec3(0.0f));
    if (SceneObject* rig = camSpirit.get()) {
        p = rig->localPosition();
        r = rig->localRotation();
    }
}

void CameraGyroRot::OnUpdate() {
    // Without a rig there is nothing to tilt, and nothing is integrated either.
    if (!camSpirit)
        return;
    if (gyroAvail || engine().isEditor())
        UpdateGyro();
    else
        UpdateAcc();
}

void CameraGyroRot::UpdateGyro() {
    SceneObject* rig = camSpirit.get();
    if (!rig || !Manager::instance().isVisible)
        return;
    Engine& e = engine();
    const glm::vec3 w = e.input().gyro().rotationRateUnbiased;
    gyro.x = w.x;
    gyro.y = w.y;
    if (!AndroidPreferences::instance().cameraGyroMove) {
        gyro.x = 0.0f;
        gyro.y = 0.0f;
    }
    gyro *= StepFactor(e.time(), speedGyro);

    // A step that would reach the bound is dropped whole, so rot stays strictly inside.
    if (std::abs(rot.x + gyro.x) < xRotRange)
        rot.x += gyro.x;
    const float angleX = ClampRange(rot.x + RotateSinCos::rot.x, xRotRange);
    if (std::abs(rot.y + gyro.y) < yRotRange)
        rot.y += gyro.y;
    const float angleY = ClampRange(rot.y + RotateSinCos::rot.y, yRotRange);
    rig->SetLocalRotation(EulerDegrees({angleX, angleY, 0.0f}));

    // Once per frame, whatever the frame time.
    if (e.isPlaying() && !e.isEditor())
        rot *= speedBack;
}

void CameraGyroRot::UpdateAcc() {
    SceneObject* rig = camSpirit.get();
    if (!rig || !Manager::instance().isVisible)
        return;
    Engine& e = engine();
    const glm::vec3 a = e.input().acceleration();
    gyro.x = a.x;
    gyro.y = a.y;
    const bool move = AndroidPreferences::instance().cameraGyroMove;
    if (!move) {
        gyro.x = 0.0f;
        gyro.y = 0.0f;
    }
    gyro *= StepFactor(e.time(), speedGyro) * 90.0f;

    if (accIndex > accMax - 1)
        accIndex = 0;
    accDelta.at(static_cast<std::size_t>(accIndex)) = gyro;
    ++accIndex;

    // Slots not yet written are zero, so the mean builds up over the first accMax frames.
    acc.x = 0.0f;
    acc.y = 0.0f;
    for (std::int32_t i = 0; i < accMax; ++i)
        acc += accDelta.at(static_cast<std::size_t>(i));
    acc /= static_cast<float>(accMax);

    acc.y = (move ? -20.0f - acc.y : acc.y) + RotateSinCos::rot.x;
    acc.y = ClampRange(acc.y, xRotRange);
    acc.x = ClampRange(acc.x + RotateSinCos::rot.y, yRotRange);
    rig->SetLocalRotation(EulerDegrees({acc.y, acc.x, 0.0f}));
}

void CameraGyroRot::VisitFields(FieldVisitor& v) {
    v.Visit("camSpirit", camSpirit);
    v.Visit("gyro", gyro);
    v.Visit("acc", acc);
    v.Visit("rot", rot);
    v.Visit("accDelta", accDelta);
    v.Visit("accMax", accMax);
    v.Visit("speedBack", speedBack);
    v.Visit("speedGyro", speedGyro);
    v.Visit("xRotRange", xRotRange);
    v.Visit("yRotRange", yRotRange);
    v.Visit("zRotRange", zRotRange);
    v.Visit("p", p);
    v.Visit("r", r);
    v.Visit("gyroAvail", gyroAvail);
    v.Visit("accAvail", accAvail);
    v.Visit("accIndex", accIndex);
}

} // namespace wp
