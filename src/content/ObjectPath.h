// Names of scene objects and components as scene files and dumps write them: an object by
// the names from its root down ("/BOX/Shapes/heart"), a component as "<path>#<Type>".
#pragma once

#include <string>

namespace wp {

class Component;
class SceneObject;

std::string ObjectPath(const SceneObject& object);
std::string ComponentPath(const Component& component);

} // namespace wp
