/*
 * Derives a camera's matrices from its object's pose, its own lens fields and the engine's screen
 * size. Nothing is cached, so a moved object or resized screen counts from the next call.
 */
#include "platform/engine/Camera.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

namespace wp {

float Camera::aspect() const {
    const Screen& s = engine().screen();
    // A zero height yields a square aspect instead of a division by zero.
    return s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
}

Camera* Camera::main() {
    Engine* e = Engine::CurrentOrNull();
    if (!e)
        return nullptr;
    // When several cameras qualify, the order of the scene's object list decides.
    for (const auto& o : e->scene().objects()) {
        if (!o->isAlive() || !o->activeInHierarchy())
            continue;
        Camera* c = o->GetComponent<Camera>();
        if (c && c->enabled())
            return c;
    }
    return nullptr;
}

glm::mat4 Camera::viewMatrix() const {
    const SceneObject& o = sceneObject();
    // World to camera: inverse of the camera's rotation and position, without scale.
    const glm::mat4 r = glm::mat4_cast(glm::inverse(o.rotation()));
    // The translation applies first and brings the camera to the origin, so the rotation then
    // turns the world about it.
    return r * glm::translate(glm::mat4(1.0f), -o.position());
}

glm::mat4 Camera::projectionMatrix() const {
    if (orthographic) {
        // With size 5 on a 1920 by 1080 screen, h is 5 and w about 8.89.
        const float h = orthographicSize, w = orthographicSize * aspect();
        return glm::orthoLH_NO(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

void Camera::VisitFields(FieldVisitor& v) {
    v.Visit("orthographic", orthographic);
    v.Visit("orthographicSize", orthographicSize);
    v.Visit("fieldOfView", fieldOfView);
    v.Visit("nearClipPlane", nearClipPlane);
    v.Visit("farClipPlane", farClipPlane);
    v.Visit("backgroundColor", backgroundColor);
}

} // namespace wp
