// Components describe their fields once, by name and reference, through this visitor.
// The scene loader uses it to set authored values; the state dump to print every field.
// Every overload defaults to doing nothing, so a visitor handles only what it needs.
#pragma once

#include "platform/engine/Bounds.h"
#include "platform/engine/Color.h"
#include "platform/engine/Gradient.h"
#include "platform/engine/Material.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Texture.h"
#include "platform/engine/Time.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

template <class... Args> class Event;
struct Particle;
struct BezierPoint;

// A typed component reference seen without its type: lets the loader check and set it.
class ComponentSlot {
public:
    virtual ~ComponentSlot() = default;
    virtual std::string_view typeName() const = 0;
    virtual Component* get() const = 0;
    // False when the component is not of the slot's type.
    virtual bool Set(Component* component) = 0;
};

// A list of typed component references, as ComponentSlot sees one.
class ComponentListSlot {
public:
    virtual ~ComponentListSlot() = default;
    virtual std::string_view typeName() const = 0;
    virtual std::size_t size() const = 0;
    virtual Component* get(std::size_t i) const = 0;
    virtual void Clear() = 0;
    virtual bool Append(Component* component) = 0;
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void Visit(std::string_view, bool&) {}
    virtual void Visit(std::string_view, std::int32_t&) {}
    virtual void Visit(std::string_view, std::int64_t&) {}
    virtual void Visit(std::string_view, float&) {}
    virtual void Visit(std::string_view, double&) {}
    virtual void Visit(std::string_view, std::string&) {}
    virtual void Visit(std::string_view, glm::vec2&) {}
    virtual void Visit(std::string_view, glm::vec3&) {}
    virtual void Visit(std::string_view, glm::vec4&) {}
    virtual void Visit(std::string_view, glm::quat&) {}
    virtual void Visit(std::string_view, RgbaF&) {}
    virtual void Visit(std::string_view, Bounds&) {}
    virtual void Visit(std::string_view, DateTime&) {}
    virtual void Visit(std::string_view, TimeSpan&) {}
    virtual void Visit(std::string_view, Gradient&) {}
    virtual void Visit(std::string_view, ColorSetting&) {}
    virtual void Visit(std::string_view, Material&) {}
    virtual void Visit(std::string_view, TextureRef&) {}
    virtual void Visit(std::string_view, std::vector<TextureRef>&) {}
    virtual void Visit(std::string_view, std::vector<std::string>&) {}
    virtual void Visit(std::string_view, std::vector<glm::vec2>&) {}
    virtual void Visit(std::string_view, std::vector<glm::vec3>&) {}
    virtual void Visit(std::string_view, std::vector<glm::vec4>&) {}
    virtual void Visit(std::string_view, std::vector<Particle>&) {}
    virtual void Visit(std::string_view, std::vector<BezierPoint>&) {}
    virtual void Visit(std::string_view, Ref<SceneObject>&) {}
    virtual void Visit(std::string_view, ComponentSlot&) {}
    virtual void Visit(std::string_view, ComponentListSlot&) {}
    // An enumeration, as its index into names.
    virtual void VisitEnum(std::string_view, std::int32_t&,
                           std::initializer_list<std::string_view>) {}
    // An event the scene may bind to an operation of a component.
    virtual void Visit(std::string_view, Event<>&) {}
    // An operation the scene may bind events to.
    virtual void Method(std::string_view, const std::function<void()>&) {}
};

// Slot adapters, made on the stack inside VisitFields.
template <class T> class RefSlot final : public ComponentSlot {
public:
    explicit RefSlot(Ref<T>& ref) : ref_(ref) {}
    std::string_view typeName() const override { return T::kTypeName; }
    Component* get() const override { return ref_.get(); }
    bool Set(Component* component) override {
        if (!component) {
            ref_.reset();
            return true;
        }
        T* typed = dynamic_cast<T*>(component);
        if (!typed)
            return false;
        ref_ = Ref<T>(typed);
        return true;
    }

private:
    Ref<T>& ref_;
};

template <class T> class RefListSlot final : public ComponentListSlot {
public:
    explicit RefListSlot(std::vector<Ref<T>>& list) : list_(list) {}
    std::string_view typeName() const override { return T::kTypeName; }
    std::size_t size() const override { return list_.size(); }
    Component* get(std::size_t i) const override { return list_.at(i).get(); }
    void Clear() override { list_.clear(); }
    bool Append(Component* component) override {
        T* typed = dynamic_cast<T*>(component);
        if (component && !typed)
            return false;
        list_.push_back(Ref<T>(typed));
        return true;
    }

private:
    std::vector<Ref<T>>& list_;
};

template <class T> void VisitRef(FieldVisitor& v, std::string_view name, Ref<T>& ref) {
    RefSlot<T> slot(ref);
    v.Visit(name, slot);
}
template <class T>
void VisitRefs(FieldVisitor& v, std::string_view name, std::vector<Ref<T>>& refs) {
    RefListSlot<T> slot(refs);
    v.Visit(name, slot);
}
template <class E>
void VisitEnum(FieldVisitor& v, std::string_view name, E& value,
               std::initializer_list<std::string_view> names) {
    auto i = static_cast<std::int32_t>(value);
    v.VisitEnum(name, i, names);
    value = static_cast<E>(i);
}

} // namespace wp
