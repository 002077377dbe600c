/*
 * Registers nothing: the function leaves the registry it receives unchanged.
 */
#include "interaction/Components.h"

#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterInteractionComponents(ComponentRegistry& /*registry*/) {}

} // namespace wp
