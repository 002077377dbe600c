/*
 * Maintains the object hierarchy, the placement of its nodes and the callbacks of their
 * components. Local values are stored, while world values are worked out through parent_ on
 * request; the world setters convert to parent space and go through the local setters, which take
 * a new stamp. Component callbacks run through the engine's Guard, and enableCalled_ keeps
 * OnEnable and OnDisable paired. Destruction runs the last callbacks and sets flags, leaving the
 * memory to the scene.
 */
#include "platform/engine/SceneObject.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace wp {

namespace {
// One counter serves the stamps of all objects, so a new stamp is higher than those given out
// before. transformVersion depends on this.
std::uint64_t gNextStamp = 1;
constexpr float kDegToRad = 0.017453292519943295f;
} // namespace

glm::quat EulerDegrees(const glm::vec3& d) {
    const glm::quat qx = glm::angleAxis(d.x * kDegToRad, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(d.y * kDegToRad, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(d.z * kDegToRad, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

glm::vec3 ToEulerDegrees(const glm::quat& q) {
    // Decompose R = Ry * Rx * Rz.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // In Ry * Rx * Rz this element is -sin(x). Rounding can push it slightly past 1, where asin
    // would return NaN, hence the clamp.
    const float sx = std::clamp(-m[2][1], -1.0f, 1.0f); // row 1, column 2
    float x = std::asin(sx), y, z;
    // Close to x = 90 or -90 degrees, y and z turn about the same axis and cannot be told apart.
    // The other branch sets z to 0 and lets y carry the combined turn.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    // fmod keeps the sign of its input, so negative angles need the extra turn: -30 becomes 330.
    auto wrap = [](float rad) {
        float deg = rad / kDegToRad;
        deg = std::fmod(deg, 360.0f);
        if (deg < 0)
            deg += 360.0f;
        return deg;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float len = glm::length(forward);
    // Written as a negated comparison so that a NaN length also ends in the identity.
    if (!(len > 1e-12f))
        return glm::quat(1, 0, 0, 0);
    const glm::vec3 f = forward / len;
    // The order of the cross product matters: up (0,1,0) and forward (0,0,1) give right (1,0,0).
    // Swapping them would flip the right axis.
    glm::vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Looking straight along up: any right axis will do; pick a stable one.
        r = glm::cross(std::abs(f.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    const glm::vec3 u = glm::cross(f, r);
    return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), stamp_(gNextStamp++) {}

Engine& SceneObject::engine() const {
    return scene_->engine();
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (!o->active_)
            return false;
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    RefreshEnabled();
}

void SceneObject::RefreshEnabled() {
    if (destroyed_)
        return;
    const bool active = activeInHierarchy();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // Components still waiting in a batch are skipped, because EndBatch calls their OnCreate
        // and OnEnable itself.
        if (c->destroyed_ || !c->created_)
            continue;
        const bool should = active && c->enabled_;
        if (should && !c->enableCalled_) {
            // Set before the call, so a callback that triggers another refresh does not run
            // OnEnable twice.
            c->enableCalled_ = true;
            engine().Guard(*c, "OnEnable", [c] { c->OnEnable(); });
        } else if (!should && c->enableCalled_) {
            c->enableCalled_ = false;
            engine().Guard(*c, "OnDisable", [c] { c->OnDisable(); });
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->RefreshEnabled();
}

void SceneObject::Destroy() {
    if (destroyed_)
        return;
    DestroyRecursive();
    // The object on which Destroy was called leaves its parent's list only after the recursion.
    // Descendants keep their links, so the recursion itself does not shrink the child lists it is
    // walking.
    if (parent_) {
        std::erase(parent_->children_, this);
        parent_ = nullptr;
    }
}

void SceneObject::DestroyRecursive() {
    // Children go first, so their callbacks run while the parent's components are still in place.
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->DestroyRecursive();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_)
            continue;
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            engine().Guard(*c, "OnDisable", [c] { c->OnDisable(); });
        }
        if (c->created_)
            engine().Guard(*c, "OnDestroy", [c] { c->OnDestroy(); });
        c->destroyed_ = true;
        engine().scheduler().CancelAll(*c);
    }
    destroyed_ = true;
}

void SceneObject::DestroyComponent(Component& c) {
    if (c.destroyed_ || c.object_ != this)
        return;
    if (c.enableCalled_) {
        c.enableCalled_ = false;
        engine().Guard(c, "OnDisable", [&c] { c.OnDisable(); });
    }
    if (c.created_)
        engine().Guard(c, "OnDestroy", [&c] { c.OnDestroy(); });
    // The component stays in components_ with this flag set, which keeps index loops valid;
    // GetComponent skips it.
    c.destroyed_ = true;
    engine().scheduler().CancelAll(c);
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorldPlacement) {
    if (parent == parent_ || parent == this)
        return;
    // Upward walks such as activeInHierarchy end at a null parent_, so a cycle would make them run
    // forever.
    for (const SceneObject* p = parent; p; p = p->parent_) {
        if (p == this)
            return; // would make a cycle
    }
    // Read before the links change, because both values depend on parent_. Scale is not carried
    // over: the local scale stays as it was.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    if (parent_)
        std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    if (keepWorldPlacement) {
        SetPosition(worldPos);
        SetRotation(worldRot);
    }
    // Needed even when the local values are unchanged, since a new parent can move the object in
    // the world.
    Touch();
    RefreshEnabled();
}

void SceneObject::Touch() {
    stamp_ = gNextStamp++;
}

void SceneObject::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    Touch();
}
void SceneObject::SetLocalRotation(const glm::quat& r) {
    localRotation_ = r;
    Touch();
}
void SceneObject::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    Touch();
}

glm::mat4 SceneObject::localToWorld() const {
    // The rightmost factor applies first: scale, then rotation, then translation. With scale 2, no
    // rotation and translation (5,0,0), the point (1,0,0) lands at (7,0,0).
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                      glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
    return parent_ ? parent_->localToWorld() * local : local;
}

glm::mat4 SceneObject::worldToLocal() const {
    return glm::inverse(localToWorld());
}

glm::vec3 SceneObject::position() const {
    // The object's own rotation and scale are left out because they do not move its origin.
    return parent_ ? glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f))
                   : localPosition_;
}

glm::quat SceneObject::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void SceneObject::SetPosition(const glm::vec3& p) {
    // For an unrotated parent at (10,0,0) with scale 2, world (14,0,0) becomes local (2,0,0). The
    // parent's matrix must be invertible, so no scale axis above may be zero.
    SetLocalPosition(parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.0f)) : p);
}

void SceneObject::SetRotation(const glm::quat& r) {
    // Solves parent * local = r for local; normalizing removes rounding error.
    SetLocalRotation(parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * r) : r);
}

glm::vec3 SceneObject::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 SceneObject::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 SceneObject::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}

void SceneObject::SetForward(const glm::vec3& direction) {
    SetRotation(LookRotation(direction, {0, 1, 0}));
}

void SceneObject::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    const glm::vec3 d = target - position();
    // A target at the object's own position gives no direction, so the current rotation is kept
    // rather than reset to the identity by LookRotation.
    if (glm::length(d) < 1e-12f)
        return;
    SetRotation(LookRotation(d, worldUp));
}

void SceneObject::Rotate(const glm::vec3& eulerDegrees) {
    // Multiplying on the right turns about the object's own axes. Normalizing stops length errors
    // from building up over repeated calls.
    SetLocalRotation(glm::normalize(localRotation_ * EulerDegrees(eulerDegrees)));
}

std::uint64_t SceneObject::transformVersion() const {
    std::uint64_t v = 0;
    // The highest stamp in the chain wins. With 4 here and 9 on the parent the version is 9;
    // moving this object next gives it a stamp above 9, so the result changes.
    for (const SceneObject* o = this; o; o = o->parent_)
        v = std::max(v, o->stamp_);
    return v;
}

Component* SceneObject::AddComponent(std::shared_ptr<Component> component) {
    Component* c = component.get();
    // Set before the callbacks, since Component::GetComponent goes through object_.
    c->object_ = this;
    components_.push_back(std::move(component));
    if (scene_->inBatch()) {
        // A weak pointer, so the waiting list does not keep the component alive.
        scene_->pending_.push_back(c->weak_from_this());
        return c;
    }
    c->created_ = true;
    engine().Guard(*c, "OnCreate", [c] { c->OnCreate(); });
    // OnCreate may have destroyed or disabled something, or activated the object and so already
    // run OnEnable through RefreshEnabled.
    if (!c->destroyed_ && !destroyed_ && c->enabled_ && activeInHierarchy() && !c->enableCalled_) {
        c->enableCalled_ = true;
        engine().Guard(*c, "OnEnable", [c] { c->OnEnable(); });
    }
    return c;
}

} // namespace wp
