// The base of every behaviour: a component lives on a scene object and the engine calls
// it at fixed moments of the frame (see Engine.h for the order).
#pragma once

#include "platform/engine/Ref.h"

#include <functional>
#include <memory>
#include <string_view>

namespace wp {

class Engine;
class FieldVisitor;
class SceneObject;

// Gives a component class its type name for the registry, errors and dumps.
#define WP_COMPONENT(Type)                                                                         \
public:                                                                                            \
    static constexpr std::string_view kTypeName = #Type;                                           \
    std::string_view typeName() const override {                                                   \
        return kTypeName;                                                                          \
    }

class Component : public std::enable_shared_from_this<Component> {
public:
    virtual ~Component() = default;
    virtual std::string_view typeName() const = 0;

    // Callbacks, each optional. OnCreate runs right when the component is added (after
    // authored values are set, for a loaded scene), OnEnable and OnDisable whenever it
    // becomes active and enabled or stops being so, OnStart before its first frame,
    // OnUpdate every frame, OnLateUpdate after all OnUpdate calls, OnGui in the GUI pass,
    // OnDestroy when it is destroyed.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnGui() {}
    virtual void OnDestroy() {}
    // Engine phases for built-in components (particle simulation, trail recording).
    virtual void OnSimulate(float /*deltaSeconds*/) {}
    virtual void OnRecordHistory() {}

    // Describes the fields by name; the default has none.
    virtual void VisitFields(FieldVisitor&) {}

    SceneObject& sceneObject() const { return *object_; }
    Engine& engine() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Not destroyed, and its object not destroyed.
    bool isAlive() const;
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;

    // Scheduled calls of this component, by name, in scaled time.
    void Invoke(std::string_view method, float delaySeconds, std::function<void()> call);
    void InvokeRepeating(std::string_view method, float delaySeconds, float intervalSeconds,
                         std::function<void()> call);
    void CancelInvoke(std::string_view method);
    bool IsInvoking(std::string_view method) const;

    std::shared_ptr<Component> SharedSelf() { return shared_from_this(); }

private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool destroyed_ = false;
    bool created_ = false;
    bool enableCalled_ = false;
    bool started_ = false;
};

} // namespace wp
