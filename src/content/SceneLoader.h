// Loads scene files (JSON, described in assets/scenes/README.md) into a scene: objects and
// their hierarchy and placement, components with authored fields, references, textures,
// spline points and event bindings.
//
// A file is all or nothing. It is parsed and its shape, component types, textures and
// bindings are checked before anything is created; objects and components are then built
// inside a scene batch, and any error (unknown field, wrong type, dangling reference,
// unreadable asset) destroys what was built and aborts the batch, so no callback of a
// rejected file ever runs. On success every component gets OnCreate, then OnEnable, in
// file order. Errors are SceneError: the file, the JSON pointer and the reason.
//
// Loading opens and closes its own batch: load between frames, not inside a batch or a
// component callback.
#pragma once

#include "content/AssetSource.h"
#include "content/TextureLoader.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class ComponentRegistry;
class SceneObject;
class Scene;

class SceneLoader {
public:
    static constexpr std::string_view kDefaultScene = "scenes/default.json";

    // Without a texture loader every texture is a 1x1 white placeholder under its name;
    // its file must still exist and be readable.
    explicit SceneLoader(const ComponentRegistry& registry, TextureLoader textureLoader = {});

    // Assets named by the file resolve next to it first, then among the embedded ones.
    // Returns the new root objects, in file order.
    std::vector<SceneObject*> LoadFile(Scene& scene, const std::filesystem::path& file) const;
    // A scene embedded in the program, by its path under assets/.
    std::vector<SceneObject*> LoadEmbedded(Scene& scene, std::string_view assetPath) const;
    // Scene text; name stands for the file in errors.
    std::vector<SceneObject*> LoadText(Scene& scene, std::string_view text, const std::string& name,
                                       const AssetSource& assets) const;

private:
    const ComponentRegistry& registry_;
    TextureLoader textureLoader_;
};

} // namespace wp
