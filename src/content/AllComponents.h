// Registers every component a scene file may name: the engine's own and those of the five
// wallpaper folders.
#pragma once

namespace wp {

class ComponentRegistry;

void RegisterAllComponents(ComponentRegistry& registry);

} // namespace wp
