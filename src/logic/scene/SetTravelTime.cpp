/*
 * Finds the path walker on its own object at start-up, then overwrites that walker's travel time
 * with a random draw on each SetTime call, which is also exposed by name to field visitors.
 */
#include "scene/SetTravelTime.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"
#include "platform/spline/SplineWalker.h"

#include <stdexcept>

namespace wp {

void SetTravelTime::OnStart() {
    script = Ref<SplineWalker>(GetComponent<SplineWalker>());
}

void SetTravelTime::SetTime() {
    SplineWalker* walker = script.get();
    if (!walker) {
        throw std::runtime_error("SetTravelTime on \"" + sceneObject().name() +
                                 "\": no path walker (script) to set the travel time of");
    }
    // With the defaults 10 and 60 the draw gives 10 to 59.
    walker->travelTime = static_cast<float>(engine().random().Range(min, max));
}

void SetTravelTime::VisitFields(FieldVisitor& v) {
    VisitRef(v, "script", script);
    v.Visit("min", min);
    v.Visit("max", max);
    v.Method("SetTime", [this] { SetTime(); });
}

} // namespace wp
