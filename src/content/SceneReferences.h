// What authored field values may name while a scene file is being built: its objects by
// path, its components by id, its textures by name and its asset files by path.
#pragma once

#include "platform/engine/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wp {

class Component;
class SceneObject;

class SceneReferences {
public:
    virtual ~SceneReferences() = default;

    // Each throws std::runtime_error with the reason when the name does not resolve.
    // An object path is absolute ("/BOX/Shapes/heart") or starts at the one object of the
    // file with its first name ("Shapes/heart").
    virtual SceneObject& Object(const std::string& path) const = 0;
    virtual Component& ComponentById(const std::string& id) const = 0;
    virtual TextureRef Texture(const std::string& name) const = 0;
    virtual std::vector<std::uint8_t> Asset(const std::string& path) const = 0;
};

} // namespace wp
