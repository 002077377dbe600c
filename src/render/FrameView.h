// What every pass needs to know about the camera for one frame.
#pragma once

#include <glm/mat4x4.hpp>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <limits>

namespace wp {

class Camera;

// Pixels a frame's passes drew into, origin bottom left as the GL's; empty until grown.
// Outside it the frame is the plain background, so the glow needs no work there.
struct PixelRect {
    float x0 = std::numeric_limits<float>::max(), y0 = std::numeric_limits<float>::max();
    float x1 = std::numeric_limits<float>::lowest(), y1 = std::numeric_limits<float>::lowest();

    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    void Add(float x, float y, float radiusPx) {
        x0 = x - radiusPx < x0 ? x - radiusPx : x0;
        y0 = y - radiusPx < y0 ? y - radiusPx : y0;
        x1 = x + radiusPx > x1 ? x + radiusPx : x1;
        y1 = y + radiusPx > y1 ? y + radiusPx : y1;
    }
    void Add(const PixelRect& r) {
        if (r.empty())
            return;
        Add(r.x0, r.y0, 0.0f);
        Add(r.x1, r.y1, 0.0f);
    }
};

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
    // World units per pixel at a camera-space point.
    float WorldPerPixel(const glm::vec3& viewPoint) const {
        return pixelScale.x + pixelScale.y * viewPoint.z;
    }
    // Grows drawn by the pixels within radiusWorld of a camera-space point; a point at or
    // behind the eye could reach anywhere, so it covers the whole frame.
    void Cover(PixelRect& drawn, const glm::vec3& viewPoint, float radiusWorld) const;
    // The pixel (origin bottom left) of a camera-space point in front of the eye.
    glm::vec2 ToPixel(const glm::vec3& viewPoint) const;
};

} // namespace wp
