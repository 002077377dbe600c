#include "render/FrameView.h"

#include "platform/engine/Camera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace wp {

FrameView FrameView::Of(const Camera& camera, int widthPx, int heightPx, float minLineWidthPx) {
    FrameView v;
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
        v.pixelScale = {2.0f * top / h, 0.0f};
        v.perspective = false;
    } else {
        const float fov = glm::radians(camera.fieldOfView);
        v.projection =
            glm::perspectiveLH_NO(fov, aspect, camera.nearClipPlane, camera.farClipPlane);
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

} // namespace wp
