// A Bezier spline of control points with in and out handles, evaluated in world space by
// arc length (uniform speed) from a table built when the points change.
#pragma once

#include "platform/engine/Component.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace wp {

struct BezierPoint {
    glm::vec3 position{0.0f};  // local space
    glm::vec3 handleIn{0.0f};  // offset from position
    glm::vec3 handleOut{0.0f}; // offset from position
    friend bool operator==(const BezierPoint&, const BezierPoint&) = default;
};

class Spline : public Component {
    WP_COMPONENT(Spline)
public:
    bool loop = false;

    const std::vector<BezierPoint>& points() const { return points_; }
    void SetPoints(std::vector<BezierPoint> points);
    void SetLoop(bool loop);
    int controlPointCount() const { return static_cast<int>(points_.size()); }

    // The point at normalised arc length t (0 start, 1 end; for a loop, 1 is back at the
    // start), in world space. t outside 0..1 is clamped, and a t that is not a number
    // counts as 0, so the result is always finite. A spline without points gives the
    // object's position.
    glm::vec3 GetPoint(float t) const;
    glm::vec3 GetLocalPoint(float t) const;
    float length() const; // local units

    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
