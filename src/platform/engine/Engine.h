// The engine: the scene, time, input, random, log, scheduled calls, screen, GUI, the
// wallpaper host and the touch package, and the frame loop that drives them. Components
// reach it through Engine::Current() or their own engine().
//
// One frame (Step) runs in this order: host events and input (the touch package raises
// its finger events here); OnStart for new components; OnUpdate; due scheduled calls;
// particle simulation; OnLateUpdate; trail history; render; GUI pass; freeing of
// destroyed objects.
#pragma once

#include "platform/engine/Gui.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/event/Event.h"
#include "platform/touch/Input.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace wp {

class WallpaperHost;
class TouchInput;

struct FrameHooks {
    std::function<void()> render;  // after trail history, before the GUI pass
    std::function<void()> overlay; // after the GUI pass: draw the requested labels
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that components and process-wide lookups use: the newest live one.
    static Engine& Current();
    static Engine* CurrentOrNull();

    Scene& scene() { return *scene_; }
    Time& time() { return time_; }
    Input& input() { return input_; }
    Random& random() { return random_; }
    Log& log() { return log_; }
    Scheduler& scheduler() { return scheduler_; }
    Screen& screen() { return screen_; }
    Gui& gui() { return gui_; }
    WallpaperHost& host() { return *host_; }
    TouchInput& touch() { return *touch_; }

    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    // Always playing on a device, never the editor.
    bool isPlaying() const { return true; }
    bool isEditor() const { return false; }

    // Runs one frame. realElapsedSeconds is the real time since the previous frame (the
    // time source decides in fixed-step mode).
    void Step(double realElapsedSeconds, const FrameHooks& hooks = {});
    std::int64_t frameCount() const { return time_.frameCount(); }

    // Runs a component callback; an error thrown out of it is reported once in the log
    // with object, component and callback, and the frame goes on.
    template <class F> void Guard(Component& c, std::string_view callback, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ReportError(&c, callback, e.what());
        } catch (...) {
            ReportError(&c, callback, "unknown error");
        }
    }
    template <class F> void GuardEvent(std::string_view eventName, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ReportError(nullptr, eventName, e.what());
        } catch (...) {
            ReportError(nullptr, eventName, "unknown error");
        }
    }
    void ReportError(const Component* c, std::string_view callback, std::string_view what);

private:
    template <class F> void ForEachComponent(F&& f);

    Time time_;
    Input input_;
    Random random_;
    Log log_;
    Scheduler scheduler_;
    Screen screen_;
    Gui gui_;
    std::unique_ptr<WallpaperHost> host_;
    std::unique_ptr<TouchInput> touch_;
    std::unique_ptr<Scene> scene_;
    EventGuard guardEvent_; // GuardEvent, for the host and touch packages
    int targetFrameRate_ = 60;
    std::set<std::string> reported_;
    Engine* previous_ = nullptr;
};

} // namespace wp
