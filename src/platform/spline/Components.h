// Registers the spline package's components (Spline, SplineWalker) with the scene-file
// registry.
#pragma once

namespace wp {
class ComponentRegistry;
void RegisterSplineComponents(ComponentRegistry& registry);
} // namespace wp
