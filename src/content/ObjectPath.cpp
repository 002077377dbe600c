/*
 * Climbs the parent links to the root and joins the names in reverse, each after a slash; siblings
 * that share a name therefore get the same path.
 */
#include "content/ObjectPath.h"

#include "platform/engine/SceneObject.h"

#include <vector>

namespace wp {

std::string ObjectPath(const SceneObject& object) {
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = &object; o; o = o->parent())
        chain.push_back(o);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += "/" + (*it)->name();
    return path;
}

std::string ComponentPath(const Component& component) {
    return ObjectPath(component.sceneObject()) + "#" + std::string(component.typeName());
}

} // namespace wp
