/*
 * Computes the box around a sprite's quad from its transformed corners and names its fields for a
 * visitor.
 */
#include "platform/engine/SpriteRenderer.h"

#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"

#include <glm/common.hpp>

namespace wp {

Bounds SpriteRenderer::bounds() const {
    const glm::mat4 m = sceneObject().localToWorld();
    const glm::vec2 h = size * 0.5f;
    glm::vec3 lo(0.0f), hi(0.0f);
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the sign of x and bit 1 that of y, giving all four corners.
        const glm::vec4 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, 0.0f, 1.0f);
        const glm::vec3 p(m * corner);
        // The first corner seeds both limits; otherwise the initial zero point would stretch the
        // box to the origin.
        lo = i == 0 ? p : glm::min(lo, p);
        hi = i == 0 ? p : glm::max(hi, p);
    }
    return Bounds::FromMinMax(lo, hi);
}

void SpriteRenderer::VisitFields(FieldVisitor& v) {
    v.Visit("texture", texture);
    v.Visit("size", size);
    v.Visit("color", color);
    v.Visit("additive", additive);
}

} // namespace wp
