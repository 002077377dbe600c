// A polyline through a list of positions, optionally closed into a loop.
#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Material.h"
#include "platform/engine/Renderer.h"

#include <glm/vec3.hpp>

#include <span>
#include <vector>

namespace wp {

class LineRenderer : public Renderer {
    WP_COMPONENT(LineRenderer)
public:
    bool loop = false;
    bool useWorldSpace = true; // false: positions are in the object's local space
    float startWidth = 0.02f;  // world units
    float endWidth = 0.02f;
    RgbaF startColor{1, 1, 1, 1};
    RgbaF endColor{1, 1, 1, 1};
    Material material;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // Resizes the list; new positions are at the origin.
    void SetPositionCount(int count);
    void SetPosition(int index, const glm::vec3& p);
    // Sets the first positions from the list (at most positionCount of them).
    void SetPositions(std::span<const glm::vec3> positions);
    const std::vector<glm::vec3>& positions() const { return positions_; }
    // Positions in world space.
    glm::vec3 WorldPosition(int index) const;

    Bounds bounds() const override;
    void VisitFields(FieldVisitor& v) override;

private:
    std::vector<glm::vec3> positions_;
};

} // namespace wp
