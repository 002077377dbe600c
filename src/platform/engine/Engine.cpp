/*
 * Runs the frame loop and delivers the components' callbacks. Step walks the scene once per phase
 * through ForEachComponent and wraps each component call in Guard, so an exception ends that one
 * callback and not the frame. The file-level gCurrent is what Current() returns; the constructor,
 * destructor and Step all set it.
 */
#include "platform/engine/Engine.h"

#include "platform/engine/Assert.h"
#include "platform/host/WallpaperHost.h"
#include "platform/touch/TouchInput.h"

namespace wp {

namespace {
Engine* gCurrent = nullptr;
constexpr std::size_t kMaxRememberedErrors = 1000;
} // namespace

Engine::Engine()
    : host_(std::make_unique<WallpaperHost>()), touch_(std::make_unique<TouchInput>()),
      scene_(std::make_unique<Scene>(*this)),
      guardEvent_([this](std::string_view eventName, const std::function<void()>& raise) {
          GuardEvent(eventName, raise);
      }),
      previous_(gCurrent) {
    gCurrent = this;
}

Engine::~Engine() {
    // Components unsubscribe from class-wide events as they are disabled here.
    Engine* outer = gCurrent;
    // Callbacks run by Clear may look up Engine::Current() and must find the engine being torn
    // down. The scene goes first, while host, touch and log still exist.
    gCurrent = this;
    scene_->Clear();
    scene_.reset();
    gCurrent = outer == this ? previous_ : outer;
}

Engine& Engine::Current() {
    WP_ASSERT(gCurrent != nullptr);
    return *gCurrent;
}

Engine* Engine::CurrentOrNull() {
    return gCurrent;
}

void Engine::ReportError(const Component* c, std::string_view callback, std::string_view what) {
    std::string where;
    if (c) {
        where = "\"" + c->sceneObject().name() + "\" " + std::string(c->typeName()) + "." +
                std::string(callback);
    } else {
        where = std::string(callback);
    }
    std::string line = "Error in " + where + ": " + std::string(what);
    // The same error from the same place is reported once, so a failing per-frame call
    // does not flood the log.
    if (reported_.count(line))
        return;
    // Past the cap new errors are still logged, but not remembered, so their repeats are logged
    // too.
    if (reported_.size() < kMaxRememberedErrors)
        reported_.insert(line);
    log_.Error(std::move(line));
}

template <class F> void Engine::ForEachComponent(F&& f) {
    auto& objects = scene_->objects_;
    // Indexes and a fresh size() each time, because a callback may add objects or components and
    // grow the vectors; additions are reached in the same pass.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SceneObject* o = objects[i].get();
        if (o->destroyed_)
            continue;
        for (std::size_t j = 0; j < o->components_.size(); ++j) {
            Component* c = o->components_[j].get();
            if (c->destroyed_ || !c->enableCalled_)
                continue;
            f(*c);
            if (o->destroyed_)
                break;
        }
    }
}

void Engine::Step(double realElapsedSeconds, const FrameHooks& hooks) {
    gCurrent = this;
    time_.BeginFrame(realElapsedSeconds);
    input_.BeginFrame();
    host_->DispatchPosted(guardEvent_);
    touch_->Update(input_, time_.realtimeSinceStartup(), guardEvent_);

    ForEachComponent([this](Component& c) {
        if (c.started_)
            return;
        // Set before the call, so an OnStart that throws is not run again.
        c.started_ = true;
        Guard(c, "OnStart", [&c] { c.OnStart(); });
    });
    ForEachComponent([this](Component& c) {
        // A component added during this pass has not had OnStart yet and waits for the next frame.
        if (c.started_)
            Guard(c, "OnUpdate", [&c] { c.OnUpdate(); });
    });
    scheduler_.RunDue(time_.time(), *this);
    const float dt = time_.deltaTime();
    ForEachComponent(
        [this, dt](Component& c) { Guard(c, "OnSimulate", [&c, dt] { c.OnSimulate(dt); }); });
    ForEachComponent([this](Component& c) {
        if (c.started_)
            Guard(c, "OnLateUpdate", [&c] { c.OnLateUpdate(); });
    });
    ForEachComponent(
        [this](Component& c) { Guard(c, "OnRecordHistory", [&c] { c.OnRecordHistory(); }); });
    if (hooks.render)
        hooks.render();
    gui_.BeginPass();
    ForEachComponent([this](Component& c) {
        if (c.started_)
            Guard(c, "OnGui", [&c] { c.OnGui(); });
    });
    if (hooks.overlay)
        hooks.overlay();
    // Last, so the raw pointers held by the passes above stay valid when a callback destroys
    // something.
    scene_->PurgeDestroyed();
}

} // namespace wp
