/*
 * Fills one registry by passing it to seven registration functions in turn, the engine's and the
 * splines' first, then those of the five wallpaper folders. A new folder needs its call added
 * here.
 */
#include "content/AllComponents.h"

#include "camera/Components.h"
#include "interaction/Components.h"
#include "motion/Components.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/spline/Components.h"
#include "scene/Components.h"
#include "settings/Components.h"

namespace wp {

void RegisterAllComponents(ComponentRegistry& registry) {
    RegisterEngineComponents(registry);
    RegisterSplineComponents(registry);
    RegisterSettingsComponents(registry);
    RegisterSceneComponents(registry);
    RegisterCameraComponents(registry);
    RegisterInteractionComponents(registry);
    RegisterMotionComponents(registry);
}

} // namespace wp
