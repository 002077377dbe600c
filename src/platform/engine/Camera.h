// An orthographic (or perspective) camera looking along its object's forward (+z).
#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Component.h"

#include <glm/mat4x4.hpp>

namespace wp {

class Camera : public Component {
    WP_COMPONENT(Camera)
public:
    bool orthographic = true;
    float orthographicSize = 5.0f; // half the visible height, world units
    float fieldOfView = 60.0f;     // degrees, vertical, perspective only
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    RgbaF backgroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0.0f};

    // Screen width over height.
    float aspect() const;
    // The first active and enabled camera of the current engine's scene, or null.
    static Camera* main();

    glm::mat4 viewMatrix() const;
    // Left-handed, depth 0..1 mapped to -1..1 clip space.
    glm::mat4 projectionMatrix() const;

    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
