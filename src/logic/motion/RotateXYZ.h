// Spins its object by fixed Euler angles about its own axes every frame (per frame, not
// per second, so the spin rate follows the frame rate).
#pragma once

#include "platform/engine/Component.h"

#include <glm/vec3.hpp>

namespace wp {

class RotateXYZ : public Component {
    WP_COMPONENT(RotateXYZ)
public:
    float rotX = 0.0f;       // degrees about the own x axis per frame
    float rotY = 0.0f;       // degrees about the own y axis per frame
    float rotZ = 0.0f;       // degrees about the own z axis per frame
    glm::vec3 rotateV{0.0f}; // (rotX, rotY, rotZ) as applied this frame

    void OnUpdate() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
