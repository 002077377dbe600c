#include "content/ObjectPath.h"

#include "platform/engine/GameObject.h"

#include <vector>

namespace wp {

std::string ObjectPath(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->parent())
        chain.push_back(o);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += "/" + (*it)->name();
    return path;
}

std::string ComponentPath(const Component& component) {
    return ObjectPath(component.gameObject()) + "#" + std::string(component.typeName());
}

} // namespace wp
