/*
 * Implements what a component does through its object and engine: enabling, liveness tests and
 * named delayed calls, which go to the engine's scheduler with this component as owner and the
 * current engine time as base. Scheduling needs an attached component, because engine()
 * dereferences object_.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace wp {

Engine& Component::engine() const {
    return object_->engine();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // Until the component is attached and created, only the flag changes.
    if (object_ && created_)
        object_->RefreshEnabled();
}

bool Component::isAlive() const {
    return !destroyed_ && object_ && !object_->destroyed_;
}

bool Component::isActiveAndEnabled() const {
    // isAlive must come first: it proves object_ non-null before activeInHierarchy is read.
    return isAlive() && enabled_ && object_->activeInHierarchy();
}

void Component::Invoke(std::string_view method, float delaySeconds, std::function<void()> call) {
    Engine& e = engine();
    e.scheduler().Invoke(*this, method, e.time().time(), delaySeconds, std::move(call));
}

void Component::InvokeRepeating(std::string_view method, float delaySeconds, float intervalSeconds,
                                std::function<void()> call) {
    Engine& e = engine();
    e.scheduler().InvokeRepeating(*this, method, e.time().time(), delaySeconds, intervalSeconds,
                                  std::move(call));
}

void Component::CancelInvoke(std::string_view method) {
    engine().scheduler().Cancel(*this, method);
}

bool Component::IsInvoking(std::string_view method) const {
    return engine().scheduler().IsInvoking(*this, method);
}

} // namespace wp
