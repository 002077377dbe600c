// The loaded scene: every object in creation order, lookup by name and by component type,
// unloading that keeps persistent objects.
#pragma once

#include "platform/engine/SceneObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class Scene {
public:
    explicit Scene(Engine& engine) : engine_(&engine) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return *engine_; }

    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // The first active object with this name, or null.
    SceneObject* Find(std::string_view name) const;
    // The first component of type T on an active object, in creation order, or null.
    template <class T> T* FindFirstOfType() const {
        for (const auto& o : objects_) {
            if (o->destroyed_ || !o->activeInHierarchy())
                continue;
            if (T* c = o->GetComponent<T>())
                return c;
        }
        return nullptr;
    }
    template <class T> void FindAllOfType(std::vector<T*>& out) const {
        for (const auto& o : objects_) {
            if (o->destroyed_ || !o->activeInHierarchy())
                continue;
            for (const auto& c : o->components_) {
                if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->destroyed_)
                    out.push_back(typed);
            }
        }
    }
    const std::vector<std::shared_ptr<SceneObject>>& objects() const { return objects_; }

    // While a batch is open, added components wait: at EndBatch each gets OnCreate and
    // then OnEnable, in the order added. Scene loaders set authored values in between.
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();
    bool inBatch() const { return batchDepth_ > 0; }
    // Drops the waiting components of an aborted batch without calling them.
    void AbortBatch();

    // Destroys every object that is not persistent (a scene load).
    void Unload();
    // Destroys everything.
    void Clear();
    // Frees destroyed objects; the engine calls it at the end of every frame.
    void PurgeDestroyed();

private:
    friend class SceneObject;
    friend class Engine;
    Engine* engine_;
    std::vector<std::shared_ptr<SceneObject>> objects_;
    std::vector<std::weak_ptr<Component>> pending_;
    int batchDepth_ = 0;
};

} // namespace wp
