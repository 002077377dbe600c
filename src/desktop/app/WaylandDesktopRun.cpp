#include "desktop/app/WaylandDesktopRun.h"

#include "content/SceneError.h"
#include "desktop/app/CommandCommon.h"
#include "desktop/app/PreferenceFollower.h"
#include "desktop/app/RunCommand.h"
#include "desktop/app/Session.h"
#include "desktop/display/Pacer.h"
#include "desktop/display/RunFrameGate.h"
#include "desktop/display/RunInput.h"
#include "desktop/display/Sensors.h"
#include "desktop/display/StopSignals.h"
#include "desktop/display/wayland/FrameCallbackWatch.h"
#include "desktop/display/wayland/LayerBackground.h"
#include "desktop/display/wayland/LayerShellSupport.h"
#include "desktop/display/wayland/WaylandConnection.h"
#include "desktop/display/wayland/WaylandSeat.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "render/RenderSettings.h"
#include "render/SceneRenderer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;

using Clock = std::chrono::steady_clock;

// SDL for the motion sensors only: the background's surface, its input and its GL context
// are Wayland's and EGL's own. SDL's signal handlers would only queue an event nobody waits
// for here, so StopSignals takes SIGINT and SIGTERM instead.
class SdlSensorLibrary {
public:
    SdlSensorLibrary() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUTO_UPDATE_SENSORS, "0");
        // No sensor subsystem is no sensors: the pointer stands in for the tilt then.
        if (SDL_Init(SDL_INIT_SENSOR) != 0)
            SDL_Init(0);
    }
    ~SdlSensorLibrary() { SDL_Quit(); }
    SdlSensorLibrary(const SdlSensorLibrary&) = delete;
    SdlSensorLibrary& operator=(const SdlSensorLibrary&) = delete;
};

// The loop of the Wayland background around one session. A frame is drawn when the
// compositor's frame callback for the previous one has come and the frame-rate target's
// deadline has passed; the loop waits on one poll() set (the compositor, the signals, the
// preference file) so that input, edits and signals are heard while it waits.
class WaylandRunLoop {
public:
    WaylandRunLoop(WaylandConnection& connection, LayerBackground& background, WaylandSeat& seat,
                   Sensors& sensors, Session& session, SceneRenderer& renderer,
                   StopSignals& signals, std::ostream& err)
        : connection_(connection), background_(background), seat_(seat), sensors_(sensors),
          session_(session), engine_(session.engine()), host_(session.host()), renderer_(renderer),
          signals_(signals), input_(engine_.input()), preferences_(session.file(), err),
          pacer_([] { return Clock::now(); }, [this](Clock::time_point t) { WaitUntil(t); }) {
        host_.onOpenSettings = [this](const std::string& className) { OpenSettings(className); };
        hooks_.render = [this] { Render(); };
        hooks_.overlay = [this] {
            if (drawn_)
                renderer_.DrawLabels(engine_.gui().labels());
        };
        extra_.push_back({signals_.fd(), POLLIN, 0});
        if (preferences_.fd() >= 0)
            extra_.push_back({preferences_.fd(), POLLIN, 0});
    }
    ~WaylandRunLoop() { host_.onOpenSettings = nullptr; }
    WaylandRunLoop(const WaylandRunLoop&) = delete;
    WaylandRunLoop& operator=(const WaylandRunLoop&) = delete;

    void Run() {
        while (!quit_) {
            TakeCompositorNews();
            if (quit_)
                break;
            preferences_.Poll(host_, engine_.log());
            const int fps = engine_.targetFrameRate();
            const Clock::time_point now = Clock::now();
            const FrameDecision decision = gate_.Next(watch_.Visible(now, fps));
            if (decision.postVisibility)
                host_.PostVisibilityChanged(*decision.postVisibility);
            if (!decision.runFrame) {
                // No frame will carry the event, so the wallpaper hears it now (and turns
                // its gyroscope off) before the loop sleeps until the compositor shows the
                // surface again: its frame callback wakes the loop.
                host_.DispatchPosted(engine_);
                Wait(-1);
                continue;
            }
            if (decision.restartPacing)
                pacer_.Restart();
            if (!watch_.frameDue()) {
                // At most until the surface would count as hidden.
                Wait(watch_.WaitMs(now, fps));
                continue;
            }
            const double realSeconds = pacer_.WaitForNextFrame(fps);
            if (quit_)
                break;
            RunFrame(realSeconds);
        }
    }

private:
    // What the listeners gathered: input, the frame callback, configures, a closed surface,
    // a stop signal.
    void TakeCompositorNews() {
        if (signals_.Stopped() || background_.closed()) {
            quit_ = true;
            return;
        }
        if (background_.TakeFrameDone())
            watch_.Arrived();
        if (background_.TakeResize()) {
            const glm::ivec2 size = background_.bufferSize();
            seat_.SetSurfaceSize(background_.surfaceSize());
            session_.SetScreen(size);
            host_.PostDesiredSizeChanged(size.x, size.y);
        }
        const RunInput::Geometry geometry{background_.surfaceSize(), background_.bufferSize()};
        for (const SDL_Event& event : seat_.events())
            input_.Handle(event, false, false, geometry);
        seat_.events().clear();
    }

    // One wait on the poll set; timeoutMs -1 waits for whatever comes first.
    void Wait(int timeoutMs) {
        connection_.Wait(timeoutMs, extra_);
        if (signals_.Stopped())
            quit_ = true;
    }

    // The pacer's sleep: the frame-rate target's deadline, still hearing the compositor.
    void WaitUntil(Clock::time_point deadline) {
        while (!quit_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return;
            Wait(static_cast<int>(left.count()));
        }
    }

    void OpenSettings(const std::string& className) {
        engine_.log().Warning("the settings screen \"" + className +
                              "\" cannot open over the Wayland background yet; run "
                              "`wallpaper run` for it");
    }

    void RunFrame(double realSeconds) {
        SDL_SensorUpdate();
        const float step =
            std::min(static_cast<float>(realSeconds), engine_.time().maximumDeltaTime());
        sensors_.Feed(engine_.input(), seat_.pointer(), glm::vec2(background_.surfaceSize()), step);

        drawableSize_ = background_.bufferSize();
        drawn_ = false;
        session_.Step(realSeconds, hooks_);
        if (drawn_) {
            renderer_.Present(0);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, drawableSize_.x, drawableSize_.y);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        background_.SwapWithFrameCallback();
        watch_.Requested(Clock::now());
    }

    void Render() {
        const Camera* camera = session_.camera();
        if (camera == nullptr || drawableSize_.x <= 0 || drawableSize_.y <= 0)
            return;
        renderer_.Render(engine_.scene(), *camera, drawableSize_.x, drawableSize_.y);
        drawn_ = true;
    }

    WaylandConnection& connection_;
    LayerBackground& background_;
    WaylandSeat& seat_;
    Sensors& sensors_;
    Session& session_;
    Engine& engine_;
    WallpaperHost& host_;
    SceneRenderer& renderer_;
    StopSignals& signals_;
    RunInput input_;
    PreferenceFollower preferences_;
    FramePacer pacer_;
    RunFrameGate gate_;
    FrameCallbackWatch watch_;
    std::vector<pollfd> extra_; // waited on beside the compositor
    FrameHooks hooks_;
    glm::ivec2 drawableSize_{0, 0};
    bool drawn_ = false;
    bool quit_ = false;
};

} // namespace

int RunWaylandDesktop(const RunRequest& request, std::ostream& err) {
    const auto fail = [&err](int code, const std::string& what) {
        err << "wallpaper run: " << what << '\n';
        return code;
    };
    try {
        WaylandConnection connection;
        if (const auto missing = MissingForWaylandBackground(connection.interfaces()))
            return fail(kFailure, *missing);
        // Signals are caught from here on, before any thread (the GL driver's) starts.
        StopSignals signals;
        SdlSensorLibrary sdl;
        Sensors sensors;
        LayerBackground background(connection, nullptr);
        WaylandSeat seat(connection, background.surface());
        seat.SetSurfaceSize(background.surfaceSize());

        SessionOptions options;
        options.scene = request.scene;
        options.prefs = request.prefs;
        options.prefsInMemory = false;
        options.size = background.bufferSize();
        options.seed = request.seed ? *request.seed : std::random_device{}();
        options.gyroscope = sensors.hasGyroscope();
        options.preview = request.preview;
        options.showFps = request.showFps;
        std::unique_ptr<Session> session;
        try {
            session = std::make_unique<Session>(options);
        } catch (const SceneError& e) {
            return fail(kUsage, e.what());
        }
        Engine& engine = session->engine();
        EchoLogProblems(engine.log(), err);
        if (session->camera() == nullptr)
            return fail(kUsage,
                        (request.scene ? request.scene->string() : std::string("the scene")) +
                            ": has no active camera to render through");
        sensors.Announce(engine.input());

        // As in the window: a CPU rasteriser keeps its frame rate without multisampling and
        // the extra curve samples, and the trails look the same.
        RenderSettings quality;
        const auto* glRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (glRenderer && IsSoftwareRasterizer(glRenderer)) {
            quality.msaaSamples = 1;
            quality.trailSubdivisions = 1;
        }
        SceneRenderer renderer(quality);
        WaylandRunLoop loop(connection, background, seat, sensors, *session, renderer, signals,
                            err);
        loop.Run();
    } catch (const std::exception& e) {
        return fail(kFailure, e.what());
    }
    return 0;
}

} // namespace wp
