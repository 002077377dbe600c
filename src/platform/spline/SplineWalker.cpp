#include "platform/spline/SplineWalker.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"

#include <glm/geometric.hpp>

namespace wp {

void SplineWalker::OnUpdate() {
    const Spline* path = spline.get();
    if (!path)
        return;
    const bool completed = Advance(engine().time().deltaTime());
    SceneObject& self = sceneObject();
    self.SetPosition(path->GetPoint(progress));
    if (lookForward) {
        const glm::vec3 direction = path->GetDirection(progress);
        // A spot without length has no direction; keep the current facing there.
        if (glm::dot(direction, direction) > 0.0f)
            self.SetForward(goingForward ? direction : -direction);
    }
    if (completed)
        onPathCompleted.Raise();
}

bool SplineWalker::Advance(float deltaSeconds) {
    progress = progress > 0.0f ? (progress < 1.0f ? progress : 1.0f) : 0.0f;
    if (!(deltaSeconds > 0.0f))
        return false;

    // Work in the fraction of the current trip done, whichever way it runs.
    float done = goingForward ? progress : 1.0f - progress;
    if (mode == WalkerMode::Once && done >= 1.0f)
        return false; // the one trip is over: stand at its end

    const float step = travelTime > 0.0f ? deltaSeconds / travelTime : 1.0f;
    float overshoot = 0.0f;
    bool completed = false;
    if (step >= 1.0f) {
        completed = true; // at most one trip per frame, and no overshoot beyond it
    } else {
        done += step;
        if (done >= 1.0f) {
            completed = true;
            overshoot = done - 1.0f; // below 1, as step is
        }
    }
    if (!completed) {
        progress = goingForward ? done : 1.0f - done;
        return false;
    }

    if (mode == WalkerMode::Once) {
        done = 1.0f;
    } else {
        if (mode == WalkerMode::PingPong)
            goingForward = !goingForward;
        done = overshoot; // Loop, and any value out of the enumeration
    }
    progress = goingForward ? done : 1.0f - done;
    return true;
}

void SplineWalker::VisitFields(FieldVisitor& v) {
    VisitRef(v, "spline", spline);
    v.Visit("travelTime", travelTime);
    VisitEnum(v, "mode", mode, {"Once", "Loop", "PingPong"});
    v.Visit("lookForward", lookForward);
    v.Visit("progress", progress);
    v.Visit("goingForward", goingForward);
    v.Visit("onPathCompleted", onPathCompleted);
}

} // namespace wp
