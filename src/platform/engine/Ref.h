// A non-owning reference to a scene object or component. It reads as null once its target
// is destroyed, so a stale reference is detected through the engine, never dangling.
#pragma once

#include <memory>
#include <string_view>

namespace wp {

class Component;
class SceneObject;

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& target) : target_(target) {}
    // From a raw pointer to a live object owned by the scene.
    Ref(T* target) {
        if (target)
            target_ = std::static_pointer_cast<T>(target->SharedSelf());
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : target_(other.weak()) {}

    // The target, or null when there is none or it was destroyed.
    T* get() const {
        T* p = target_.lock().get();
        return p && p->isAlive() ? p : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }

    const std::weak_ptr<T>& weak() const { return target_; }
    void reset() { target_.reset(); }

private:
    std::weak_ptr<T> target_;
};

} // namespace wp
