/*
 * Stores the points of a polyline and derives world positions and bounds from them.
 * SetPositionCount sets the length first; SetPosition and SetPositions write within it and do not
 * grow the list. WorldPosition applies the object's transform when the points are local, and
 * bounds is built on its results.
 */
#include "platform/engine/LineRenderer.h"

#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"

#include <glm/common.hpp>

#include <stdexcept>
#include <string>

namespace wp {

void LineRenderer::SetPositionCount(int count) {
    // A negative count empties the line instead of wrapping to a huge size.
    positions_.resize(static_cast<std::size_t>(std::max(0, count)));
}

void LineRenderer::SetPosition(int index, const glm::vec3& p) {
    if (index < 0 || index >= positionCount()) {
        throw std::out_of_range("line position " + std::to_string(index) + " outside 0.." +
                                std::to_string(positionCount() - 1));
    }
    positions_[static_cast<std::size_t>(index)] = p;
}

void LineRenderer::SetPositions(std::span<const glm::vec3> positions) {
    const std::size_t n = std::min(positions.size(), positions_.size());
    std::copy_n(positions.begin(), n, positions_.begin());
}

glm::vec3 LineRenderer::WorldPosition(int index) const {
    const glm::vec3& p = positions_.at(static_cast<std::size_t>(index));
    return useWorldSpace ? p : glm::vec3(sceneObject().localToWorld() * glm::vec4(p, 1.0f));
}

Bounds LineRenderer::bounds() const {
    // A line without points has a box of zero size at the object's position.
    if (positions_.empty())
        return {sceneObject().position(), glm::vec3(0.0f)};
    glm::vec3 lo = WorldPosition(0), hi = lo;
    for (int i = 1; i < positionCount(); ++i) {
        const glm::vec3 p = WorldPosition(i);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Pads by half the wider end: widths 0.02 and 0.06 add 0.03 on every side.
    const float w = std::max(startWidth, endWidth) * 0.5f;
    return Bounds::FromMinMax(lo - glm::vec3(w), hi + glm::vec3(w));
}

void LineRenderer::VisitFields(FieldVisitor& v) {
    v.Visit("loop", loop);
    v.Visit("useWorldSpace", useWorldSpace);
    v.Visit("startWidth", startWidth);
    v.Visit("endWidth", endWidth);
    v.Visit("startColor", startColor);
    v.Visit("endColor", endColor);
    v.Visit("material", material);
    v.Visit("positions", positions_);
}

} // namespace wp
