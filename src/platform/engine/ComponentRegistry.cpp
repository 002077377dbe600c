/*
 * Turns a component's type name into a new instance through a map of factories, and reaches the
 * optional visitor of its class-wide fields through the same entry. The map's comparator is
 * transparent, so lookups by string_view build no temporary string.
 */
#include "platform/engine/ComponentRegistry.h"

#include "platform/engine/Camera.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/SpriteRenderer.h"

namespace wp {

void ComponentRegistry::Add(std::string name, Factory factory, StaticsVisitor statics) {
    // Adding a name again replaces the whole entry, its statics visitor included.
    entries_[std::move(name)] = {std::move(factory), std::move(statics)};
}

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.factory();
}

bool ComponentRegistry::VisitStatics(std::string_view name, FieldVisitor& v) const {
    auto it = entries_.find(name);
    // An unknown name and a type registered without statics give the same false.
    if (it == entries_.end() || !it->second.statics) return false;
    it->second.statics(v);
    return true;
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

void RegisterEngineComponents(ComponentRegistry& r) {
    r.Register<Camera>();
    r.Register<LineRenderer>();
    r.Register<SpriteRenderer>();
    r.Register<ParticleSystem>();
    r.Register<ParticleSystemRenderer>();
}

} // namespace wp
