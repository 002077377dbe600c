/*
 * Resolves the line renderer on the same object, then samples the spline at even steps of t and
 * replaces the line's points. OnStart looks the renderer up again before its Synchronize call, and
 * later calls can pass another smoothness to rebuild the line.
 */
#include "motion/SplineLineRenderer.h"

#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace wp {

void SplineLineRenderer::OnCreate() {
    lineRenderer = GetComponent<LineRenderer>();
}

void SplineLineRenderer::OnStart() {
    lineRenderer = GetComponent<LineRenderer>();
    Synchronize(smoth);
}

void SplineLineRenderer::Synchronize(std::int32_t smoothness) {
    const Spline* path = spline.get();
    if (!path) {
        throw std::runtime_error("SplineLineRenderer on \"" + sceneObject().name() +
                                 "\" has no spline to draw");
    }
    LineRenderer* line = lineRenderer.get();
    if (!line) {
        throw std::runtime_error("SplineLineRenderer on \"" + sceneObject().name() +
                                 "\" has no line renderer on its object");
    }
    // With 4 control points and a smoothness of 5, n is 20, which gives 21 points at t = 0, 0.05
    // and so on up to 1.
    const int k = std::clamp(smoothness, 1, 30);
    const int n = path->controlPointCount() * k;
    positions_.resize(static_cast<std::size_t>(n) + 1);
    // One step for all samples, so sample i sits at exactly step * i.
    const float step = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i)
        positions_[static_cast<std::size_t>(i)] = path->GetPoint(step * static_cast<float>(i));
    // The end is sampled at exactly 1, which step * n could miss by rounding.
    positions_[static_cast<std::size_t>(n)] = path->GetPoint(1.0f);
    line->SetPositionCount(n + 1);
    line->SetPositions(positions_);
    line->loop = path->loop;
}

void SplineLineRenderer::VisitFields(FieldVisitor& v) {
    VisitRef(v, "lineRenderer", lineRenderer);
    VisitRef(v, "spline", spline);
    v.Visit("smoth", smoth);
}

} // namespace wp
