/*
 * Owns the scene's objects and runs their delayed creation and their removal. Components added
 * while a batch is open wait in pending_ until the outermost EndBatch runs their callbacks or
 * AbortBatch drops them. Unload and Clear call Destroy on root objects, which takes the
 * descendants along, and release the memory afterwards.
 */
#include "platform/engine/Scene.h"

#include "platform/engine/Engine.h"

#include <algorithm>

namespace wp {

Scene::~Scene() {
    Clear();
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
    auto o = std::make_shared<SceneObject>(*this, std::move(name));
    SceneObject* raw = o.get();
    objects_.push_back(std::move(o));
    if (parent)
        raw->SetParent(parent);
    return raw;
}

SceneObject* Scene::Find(std::string_view name) const {
    for (const auto& o : objects_) {
        if (!o->destroyed_ && o->name_ == name && o->activeInHierarchy())
            return o.get();
    }
    return nullptr;
}

void Scene::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0)
        return;
    // Moved out first, so a callback that opens another batch cannot change the list being walked.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& weak : pending) {
        auto c = weak.lock();
        if (!c || c->destroyed_)
            continue;
        c->created_ = true;
        engine_->Guard(*c, "OnCreate", [&c] { c->OnCreate(); });
        // State is checked again because OnCreate may have destroyed or disabled the component, or
        // already caused its OnEnable.
        if (!c->destroyed_ && c->object_->isAlive() && c->enabled_ &&
            c->object_->activeInHierarchy() && !c->enableCalled_) {
            c->enableCalled_ = true;
            engine_->Guard(*c, "OnEnable", [&c] { c->OnEnable(); });
        }
    }
}

void Scene::AbortBatch() {
    for (auto& weak : pending_) {
        if (auto c = weak.lock())
            c->destroyed_ = true;
    }
    pending_.clear();
    batchDepth_ = 0;
}

void Scene::Unload() {
    // Indexing with a fresh size() stays valid when a callback creates objects and the vector
    // reallocates.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        SceneObject* o = objects_[i].get();
        if (o->destroyed_ || o->parent_)
            continue;
        if (!o->persistent_)
            o->Destroy();
    }
    PurgeDestroyed();
}

void Scene::Clear() {
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        SceneObject* o = objects_[i].get();
        if (!o->destroyed_ && !o->parent_)
            o->Destroy();
    }
    objects_.clear();
}

void Scene::PurgeDestroyed() {
    std::erase_if(objects_, [](const std::shared_ptr<SceneObject>& o) { return o->destroyed_; });
}

} // namespace wp
