// The automatic sway: a sine and a cosine of the frame time, published as the class-wide
// offset rot (degrees) that CameraGyroRot adds to its tilt.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace wp {

class RotateSinCos : public Component {
    WP_COMPONENT(RotateSinCos)
public:
    float speed = 2.0f;    // rate multiplier of both waves
    float multiply = 5.0f; // amplitude of both waves, degrees
    float timeX = 0.0f;    // not used
    float timeY = 0.0f;    // not used

    static Ref<RotateSinCos> _instance;
    static glm::vec3 rot; // the sway offset, degrees; z stays 0

    // The stored instance, else the first in the scene, else a new one on "_rotatesincos".
    static RotateSinCos& instance();
    static bool isActive();

    // multiply from the camera-power table for p in 0..4; other values change nothing.
    void SetSpeedCamera(std::int32_t p);

    void OnUpdate() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
