/*
 * Adds no component, so the registry passed in stays unchanged.
 */
#include "settings/Components.h"

#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterSettingsComponents(ComponentRegistry& /*registry*/) {}

} // namespace wp
