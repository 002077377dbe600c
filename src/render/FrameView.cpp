/*
 * Turns a camera and a target size into the matrices and pixel scale of a frame, and answers
 * questions about single points from them. Of fills the view once, and the other methods only read
 * it and expect points already moved to camera space. Cover combines the pixel scale with ToPixel
 * to grow the rectangle of drawn pixels.
 */
#include "render/FrameView.h"

#include "platform/engine/Camera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace wp {

FrameView FrameView::Of(const Camera& camera, int widthPx, int heightPx, float minLineWidthPx) {
    FrameView v;
    // A size of zero or less becomes 1, so the aspect ratio and pixel scale never divide by zero.
    v.widthPx = widthPx > 0 ? widthPx : 1;
    v.heightPx = heightPx > 0 ? heightPx : 1;
    v.minLineWidthPx = minLineWidthPx;
    v.view = camera.viewMatrix();
    const float aspect = static_cast<float>(v.widthPx) / static_cast<float>(v.heightPx);
    const float h = static_cast<float>(v.heightPx);
    if (camera.orthographic) {
        const float top = camera.orthographicSize, right = top * aspect;
        v.projection =
            glm::orthoLH_NO(-right, right, -top, top, camera.nearClipPlane, camera.farClipPlane);
        // The height spans 2 * top world units at every depth: size 5 over 1000 pixels gives 0.01
        // units per pixel.
        v.pixelScale = {2.0f * top / h, 0.0f};
        v.perspective = false;
    } else {
        const float fov = glm::radians(camera.fieldOfView);
        v.projection =
            glm::perspectiveLH_NO(fov, aspect, camera.nearClipPlane, camera.farClipPlane);
        // The visible height grows with depth: 90 degrees over 1000 pixels gives 0.002 * z units
        // per pixel.
        v.pixelScale = {0.0f, 2.0f * std::tan(fov * 0.5f) / h};
        v.perspective = true;
    }
    return v;
}

glm::vec3 FrameView::ToEye(const glm::vec3& viewPoint) const {
    if (!perspective)
        return {0.0f, 0.0f, -1.0f};
    const float len = glm::length(viewPoint);
    return len > 0.0f ? -viewPoint / len : glm::vec3(0.0f, 0.0f, -1.0f);
}

glm::vec2 FrameView::ToPixel(const glm::vec3& viewPoint) const {
    const glm::vec4 clip = projection * glm::vec4(viewPoint, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(0.5f * ndc.x + 0.5f) * static_cast<float>(widthPx),
            (0.5f * ndc.y + 0.5f) * static_cast<float>(heightPx)};
}

void FrameView::Cover(PixelRect& drawn, const glm::vec3& viewPoint, float radiusWorld) const {
    const float worldPerPixel = WorldPerPixel(viewPoint);
    // Written as a negation so that a NaN scale also covers the whole frame.
    if (!(worldPerPixel > 0.0f)) {
        drawn.Add(0.0f, 0.0f, 0.0f);
        drawn.Add(static_cast<float>(widthPx), static_cast<float>(heightPx), 0.0f);
        return;
    }
    const glm::vec2 p = ToPixel(viewPoint);
    // Thin lines are widened to the minimum width.
    const float radiusPx = std::max(radiusWorld / worldPerPixel, minLineWidthPx) + 1.0f;
    drawn.Add(p.x, p.y, radiusPx);
}

} // namespace wp
