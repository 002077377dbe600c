// What every pass needs to know about the camera for one frame.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace wp {

class Camera;

struct FrameView {
    glm::mat4 view{1.0f};       // world to camera (left-handed, looking along +z)
    glm::mat4 projection{1.0f}; // camera to clip, for this frame's aspect ratio
    // World units per pixel at camera depth z: pixelScale.x + pixelScale.y * z.
    glm::vec2 pixelScale{1.0f, 0.0f};
    bool perspective = false;
    int widthPx = 1;
    int heightPx = 1;
    float minLineWidthPx = 1.0f;

    // The camera's view for a target of this size; the aspect comes from the target, not
    // from the screen, so any size renders undistorted.
    static FrameView Of(const Camera& camera, int widthPx, int heightPx, float minLineWidthPx);
    // The direction from a camera-space point towards the eye.
    glm::vec3 ToEye(const glm::vec3& viewPoint) const;
};

} // namespace wp
