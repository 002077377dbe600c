// Draws a spline as a polyline: samples it evenly in t and hands the points to the line
// renderer on the same object, once before the first frame.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/Ref.h"
#include "platform/spline/Spline.h"

#include <cstdint>
#include <vector>

namespace wp {

class SplineLineRenderer : public Component {
    WP_COMPONENT(SplineLineRenderer)
public:
    Ref<LineRenderer> lineRenderer; // the line renderer on this object
    Ref<Spline> spline;             // the spline to draw
    std::int32_t smoth = 5;         // samples per control point used before the first frame

    // Rebuilds the line with smoothness (clamped to 1..30) samples per control point.
    void Synchronize(std::int32_t smoothness);

    void OnCreate() override;
    void OnStart() override;
    void VisitFields(FieldVisitor& v) override;

private:
    std::vector<glm::vec3> positions_; // reused between calls
};

} // namespace wp
