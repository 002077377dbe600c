/*
 * Adds nothing to the registry: the camera's registration function has an empty body.
 */
#include "camera/Components.h"

#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterCameraComponents(ComponentRegistry& /*registry*/) {}

} // namespace wp
