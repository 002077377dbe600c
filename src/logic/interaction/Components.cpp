/*
 * Registers the tap, frame-rate and overlay components; none has class-wide fields, so no statics
 * visitor is passed.
 */
#include "interaction/Components.h"

#include "interaction/AutoFPS.h"
#include "interaction/Fps.h"
#include "interaction/OpenPreferences.h"
#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterInteractionComponents(ComponentRegistry& registry) {
    registry.Register<OpenPreferences>();
    registry.Register<AutoFPS>();
    registry.Register<Fps>();
}

} // namespace wp
