/*
 * Adds the spline component types to the caller's registry, with one Register call for each type.
 */
#include "platform/spline/Components.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/spline/Spline.h"
#include "platform/spline/SplineWalker.h"

namespace wp {

void RegisterSplineComponents(ComponentRegistry& registry) {
    registry.Register<Spline>();
    registry.Register<SplineWalker>();
}

} // namespace wp
