// The process-wide access pattern: the stored component if it is alive, else the first
// one in the scene, else a new one on a persistent object of the given name.
#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"

#include <string>
#include <string_view>

namespace wp {

template <class T> T& FindOrCreateInstance(Ref<T>& stored, std::string_view objectName) {
    if (T* alive = stored.get())
        return *alive;
    Scene& scene = Engine::Current().scene();
    if (T* found = scene.FindFirstOfType<T>()) {
        stored = Ref<T>(found);
        return *found;
    }
    SceneObject* object = scene.CreateObject(std::string(objectName));
    object->SetPersistent(true);
    // The new component's creation may ask for the instance again; it is attached before
    // its creation runs, so that nested lookup finds it instead of making a second one.
    T* created = object->AddComponent<T>();
    if (!stored.get())
        stored = Ref<T>(created);
    return *stored.get();
}

template <class T> bool IsInstanceActive(const Ref<T>& stored) {
    return stored.get() != nullptr;
}

} // namespace wp
