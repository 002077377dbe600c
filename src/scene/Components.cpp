/*
 * Registers nothing: the registry passed in is left untouched.
 */
#include "scene/Components.h"

#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterSceneComponents(ComponentRegistry& /*registry*/) {}

} // namespace wp
