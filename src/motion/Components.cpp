/*
 * Registers nothing: the motion hook is empty and ignores its registry.
 */
#include "motion/Components.h"

#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterMotionComponents(ComponentRegistry& /*registry*/) {}

} // namespace wp
