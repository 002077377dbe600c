// A scene object: a name, a place in the hierarchy, a placement and components.
// Space is left-handed (x right, y up, z forward); Euler angles are degrees applied z,
// then x, then y.
#pragma once

#include "platform/engine/Component.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wp {

class Scene;

// The rotation for Euler angles in degrees (z first, then x, then y).
glm::quat EulerDegrees(const glm::vec3& degrees);
// The Euler angles in degrees (each in 0..360) of a rotation; inverse of EulerDegrees.
glm::vec3 ToEulerDegrees(const glm::quat& q);
// The rotation whose forward (+z) is `forward` and whose up is as close to `up` as that
// allows. A zero forward gives the identity.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});

class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    SceneObject(Scene& scene, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Scene& scene() const { return *scene_; }
    Engine& engine() const;

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    bool isAlive() const { return !destroyed_; }
    // Kept when the scene is unloaded; set on the root of a hierarchy.
    bool persistent() const { return persistent_; }
    void SetPersistent(bool persistent) { persistent_ = persistent; }
    // Destroys this object, its children and their components at once: callbacks run
    // now, references read null from now on; the memory goes at the end of the frame.
    void Destroy();

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    // Re-parents, keeping the local placement (or the world one).
    void SetParent(SceneObject* parent, bool keepWorldPlacement = false);

    // Placement.
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& r);
    void SetLocalScale(const glm::vec3& s);
    glm::vec3 position() const;
    glm::quat rotation() const;
    void SetPosition(const glm::vec3& worldPosition);
    void SetRotation(const glm::quat& worldRotation);
    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;
    // World rotation becomes the look rotation along `direction` with world up.
    void SetForward(const glm::vec3& direction);
    // Turns so that forward points at `target`, up as close to `worldUp` as allowed.
    void LookAt(const glm::vec3& target, const glm::vec3& worldUp = {0, 1, 0});
    // Turns relative to its own axes: local rotation becomes local rotation followed by
    // the rotation of these Euler angles.
    void Rotate(const glm::vec3& eulerDegrees);
    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const;
    // Changes whenever the placement of this object or of an ancestor changes.
    std::uint64_t transformVersion() const;

    // Components.
    template <class T, class... Args> T* AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AddComponent(std::move(c));
        return raw;
    }
    Component* AddComponent(std::shared_ptr<Component> component);
    template <class T> T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->destroyed_)
                return typed;
        }
        return nullptr;
    }
    // Components of type T on this object and its descendants, depth first, skipping
    // inactive objects unless asked.
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (destroyed_ || (!includeInactive && !activeInHierarchy()))
            return;
        for (const auto& c : components_) {
            if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->destroyed_)
                out.push_back(typed);
        }
        for (const SceneObject* child : children_)
            child->GetComponentsInChildren(out, includeInactive);
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    void DestroyComponent(Component& component);

    std::shared_ptr<SceneObject> SharedSelf() { return shared_from_this(); }

private:
    friend class Scene;
    friend class Component;
    friend class Engine;
    void Touch();
    void RefreshEnabled(); // runs OnEnable/OnDisable where the state changed, recursively
    void DestroyRecursive();

    Scene* scene_;
    std::string name_;
    bool active_ = true;
    bool persistent_ = false;
    bool destroyed_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1.0f};
    std::uint64_t stamp_ = 0;
    std::vector<std::shared_ptr<Component>> components_;
};

template <class T> T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}

} // namespace wp
