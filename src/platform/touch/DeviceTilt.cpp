/*
 * Turns a pointer position or a raw accelerometer reading into acceleration in g, keeping no state
 * between calls.
 */
#include "platform/touch/DeviceTilt.h"

#include <algorithm>

namespace wp {

glm::vec3 DeviceTilt::PointerAcceleration(std::optional<glm::vec2> pointerPx, glm::vec2 windowPx,
                                          float frameSeconds) {
    glm::vec2 offset(0.0f); // -1..1 from the centre, y up
    if (pointerPx && windowPx.x > 0.0f && windowPx.y > 0.0f) {
        offset.x = std::clamp(pointerPx->x / windowPx.x * 2.0f - 1.0f, -1.0f, 1.0f);
        offset.y = std::clamp(1.0f - pointerPx->y / windowPx.y * 2.0f, -1.0f, 1.0f);
    }
    const glm::vec3 posture(offset.x * kPointerRollG, -1.0f + offset.y * kPointerPitchG, 0.0f);
    // A 30 fps frame gives a scale of 0.5 and a 120 fps frame 2; a frame without time leaves the
    // posture unscaled instead of dividing by zero.
    const float scale = frameSeconds > 0.0f ? kPointerReferenceSeconds / frameSeconds : 1.0f;
    return posture * scale;
}

glm::vec3 DeviceTilt::AccelerometerToG(glm::vec3 metresPerSecondSquared) {
    return -metresPerSecondSquared / kStandardGravity;
}

} // namespace wp
