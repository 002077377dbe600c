/*
 * Registers the settings component together with a visitor for its static instance reference,
 * which belongs to no single object.
 */
#include "settings/Components.h"

#include "platform/engine/ComponentRegistry.h"
#include "settings/AndroidPreferences.h"

namespace wp {

void RegisterSettingsComponents(ComponentRegistry& registry) {
    registry.Register<AndroidPreferences>(
        [](FieldVisitor& v) { VisitRef(v, "_instance", AndroidPreferences::_instance); });
}

} // namespace wp
