// Tilts the camera rig with the device: the integrated gyroscope rate (decaying back to
// rest) or, without a gyroscope, the mean of the last accMax accelerometer readings. The
// sway offset of RotateSinCos is added before the angles are clamped.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace wp {

class SceneObject;

class CameraGyroRot : public Component {
    WP_COMPONENT(CameraGyroRot)
public:
    Ref<SceneObject> camSpirit;          // the rig whose local rotation is set
    glm::vec3 gyro{0.0f};                // this frame's scaled sensor step; z stays 0
    glm::vec3 acc{0.0f};                 // accelerometer path: mean, then the clamped angles (y, x)
    glm::vec3 rot{0.0f};                 // gyroscope path: accumulated angles, degrees
    std::vector<glm::vec3> accDelta;     // ring of the last accMax scaled steps, made at start
    std::int32_t accMax = 20;            // ring length
    float speedBack = 0.998f;            // per-frame decay factor of rot
    float speedGyro = 25.0f;             // degrees of tilt per radian turned
    float xRotRange = 12.0f;             // x angle stays within +-this, degrees
    float yRotRange = 15.0f;             // y angle stays within +-this, degrees
    float zRotRange = 0.0f;              // not read
    glm::vec3 p{0.0f};                   // rig's local position at start; not read afterwards
    glm::quat r{0.0f, 0.0f, 0.0f, 0.0f}; // rig's local rotation at start; not read afterwards
    bool gyroAvail = true;               // replaced at start by whether the device has a gyroscope
    bool accAvail = true;                // not read
    std::int32_t accIndex = 0;           // ring slot written next, 0..accMax

    static Ref<CameraGyroRot> _instance;
    static bool initialized; // not used

    // The stored instance, else the first in the scene, else a new one on "_camgyrorot"
    // (which has no rig, so its per-frame work changes nothing).
    static CameraGyroRot& instance();
    static bool isActive();

    // speedGyro from the gyro-power table for g in 0..4; other values change nothing.
    void SetSpeedGyro(std::int32_t g);
    void UpdateGyro();
    void UpdateAcc();

    void OnStart() override;
    void OnUpdate() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
