/*
 * Registers the scene's components; Manager also passes a visitor for its static _instance, which
 * its own VisitFields leaves out.
 */
#include "scene/Components.h"

#include "platform/engine/ComponentRegistry.h"
#include "scene/Manager.h"
#include "scene/SetTravelTime.h"

namespace wp {

void RegisterSceneComponents(ComponentRegistry& registry) {
    registry.Register<Manager>(
        [](FieldVisitor& v) { VisitRef(v, "_instance", Manager::_instance); });
    registry.Register<SetTravelTime>();
}

} // namespace wp
