// Registers this folder's components with the scene-file registry.
#pragma once

namespace wp {
class ComponentRegistry;
void RegisterInteractionComponents(ComponentRegistry& registry);
} // namespace wp
