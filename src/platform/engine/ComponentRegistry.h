// Maps component type names to factories, and to the visitor of a type's class-wide
// fields, for scene files and state dumps.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/FieldVisitor.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class ComponentRegistry {
public:
    using Factory = std::function<std::shared_ptr<Component>()>;
    using StaticsVisitor = std::function<void(FieldVisitor&)>;

    template <class T> void Register(StaticsVisitor statics = {}) {
        Add(std::string(T::kTypeName), [] { return std::make_shared<T>(); }, std::move(statics));
    }
    void Add(std::string name, Factory factory, StaticsVisitor statics = {});

    bool Contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
    // A new, unattached component, or null for an unknown name.
    std::shared_ptr<Component> Create(std::string_view name) const;
    // Visits the class-wide fields of a type, if it has any; false when it has none.
    bool VisitStatics(std::string_view name, FieldVisitor& v) const;
    std::vector<std::string> names() const;

private:
    struct Entry {
        Factory factory;
        StaticsVisitor statics;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

// The engine's own components: Camera, LineRenderer, SpriteRenderer, ParticleSystem,
// ParticleSystemRenderer (the spline package registers its own).
void RegisterEngineComponents(ComponentRegistry& registry);

} // namespace wp
