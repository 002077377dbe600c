#include "desktop/run/WaylandDesktopRun.h"

#include "desktop/cli/ExitStatus.h"
#include "desktop/control/ControlCommand.h"
#include "desktop/display/Outputs.h"
#include "desktop/display/RunInput.h"
#include "desktop/display/Sensors.h"
#include "desktop/display/StopSignals.h"
#include "desktop/display/wayland/FrameCallbackWatch.h"
#include "desktop/display/wayland/LayerBackground.h"
#include "desktop/display/wayland/LayerShellSupport.h"
#include "desktop/display/wayland/WaylandConnection.h"
#include "desktop/display/wayland/WaylandSeat.h"
#include "desktop/pacing/Pacer.h"
#include "desktop/pacing/RunFrameGate.h"
#include "desktop/run/PreferenceFollower.h"
#include "desktop/run/RunCommand.h"
#include "desktop/run/RunControl.h"
#include "desktop/run/RunScene.h"
#include "desktop/run/ThemeTimerLease.h"
#include "desktop/screen/SettingsScreenPages.h"
#include "desktop/screen/SettingsWindow.h"
#include "desktop/session/CommandCommon.h"
#include "desktop/session/Session.h"
#include "desktop/supervise/DesktopNotification.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "render/FrameQuality.h"
#include "render/SceneRenderer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;
// How often an open settings window redraws and reads its events, whatever the background
// does meanwhile.
constexpr int kSettingsRedrawMs = 33;

using Clock = std::chrono::steady_clock;

// SDL for the motion sensors and the settings window only: the background's surface, its
// input and its GL context are Wayland's and EGL's own. SDL's signal handlers would only
// queue an event nobody waits for here, so StopSignals takes SIGINT and SIGTERM instead.
class SdlLibrary {
public:
    SdlLibrary() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUTO_UPDATE_SENSORS, "0");
        // The settings window is the only SDL window: closing it ends nothing but itself.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // The settings window opens on the compositor the background is on, not through
        // Xwayland (unless SDL_VIDEODRIVER says otherwise).
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // No sensor subsystem is no sensors: the pointer stands in for the tilt then.
        if (SDL_Init(SDL_INIT_SENSOR) != 0)
            SDL_Init(0);
    }
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

    // SDL's own connection to the compositor, made the first time a window is needed, so a
    // background whose settings never open has no second connection.
    void NeedVideo() {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(std::string("cannot open the settings window: ") +
                                     SDL_GetError());
    }
};

// The loop of the Wayland background around one session. A frame is drawn when the
// compositor's frame callback for the previous one has come and the frame-rate target's
// deadline has passed; the loop waits on one poll() set (the compositor, the signals, the
// preference file) so that input, edits and signals are heard while it waits.
class WaylandRunLoop {
public:
    WaylandRunLoop(SdlLibrary& sdl, WaylandConnection& connection, LayerBackground& background,
                   WaylandSeat& seat, Sensors& sensors, Session& session, SceneRenderer& renderer,
                   FrameQuality& quality, StopSignals& signals,
                   std::unique_ptr<ControlSocket> controlSocket,
                   const std::optional<std::string>& output, std::ostream& err)
        : sdl_(sdl), connection_(connection), background_(background), seat_(seat),
          sensors_(sensors), session_(session), engine_(session.engine()), host_(session.host()),
          renderer_(renderer), quality_(quality), signals_(signals), input_(engine_.input()),
          preferences_(session.file(), err),
          pacer_([] { return Clock::now(); }, [this](Clock::time_point t) { WaitUntil(t); }),
          control_(engine_, session.file(), std::move(controlSocket), ControlActions(),
                   ControlOptions(output)) {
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
    ~WaylandRunLoop() {
        host_.onOpenSettings = nullptr;
        // The renderer, which ends after the loop, frees its GL objects in the background's
        // context, not in the settings window's or in none.
        settingsWindow_.reset();
        background_.MakeCurrent();
    }
    WaylandRunLoop(const WaylandRunLoop&) = delete;
    WaylandRunLoop& operator=(const WaylandRunLoop&) = delete;

    // A preference file that could not be read at start-up is said where the user looks: on
    // the settings screen and as a desktop notification, not only on standard error.
    void ReportLoadProblem() {
        const PreferenceFile* file = session_.file();
        if (file == nullptr || file->loadProblem().empty())
            return;
        notice_ = "The settings file could not be read: " + file->loadProblem();
        SendDesktopNotification("Live wallpaper: the settings file could not be read",
                                file->loadProblem());
    }

    // The lease that tells whether this wallpaper rotates the themes; let go while hidden.
    void SetThemeLease(ThemeTimerLease* lease) { themeLease_ = lease; }

    void Run() {
        while (!quit_) {
            TakeCompositorNews();
            if (quit_)
                break;
            preferences_.Poll(host_, engine_.log());
            control_.Poll();
            if (quit_)
                break;
            const int fps = control_.FrameRateLimit(engine_.targetFrameRate());
            const Clock::time_point now = Clock::now();
            const FrameDecision decision =
                gate_.Next(watch_.Visible(now, fps) && !control_.paused());
            if (decision.postVisibility)
                host_.PostVisibilityChanged(*decision.postVisibility);
            if (!decision.runFrame) {
                // No frame will carry the event, so the wallpaper hears it now (and turns
                // its gyroscope off) before the loop sleeps until the compositor shows the
                // surface again: its frame callback wakes the loop.
                host_.DispatchPosted(engine_);
                // A wallpaper nobody sees leaves the theme rotation to one that is seen.
                if (themeLease_)
                    themeLease_->Release();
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
            // The drawing is timed from here: the waits for the frame callback and the
            // frame-rate target, and a hidden or paused surface, are no work.
            quality_.FrameStarted(Clock::now());
            RunFrame(realSeconds);
            control_.CountFrame();
            if (quality_.FrameDone(Clock::now(), drawn_, fps))
                renderer_.settings() = quality_.settings();
            ServeSettingsWindow();
        }
    }

    // A page of the settings screen by its class name; "" is the whole screen.
    void OpenSettings(const std::string& className) {
        const SettingsScreenPage* page = FindSettingsScreenPage(className);
        if (page == nullptr) {
            engine_.log().Warning("no settings screen is named \"" + className +
                                  "\"; nothing opens");
            return;
        }
        if (settingsWindow_) {
            settingsWindow_->Open(*page);
            return;
        }
        try {
            sdl_.NeedVideo();
            // A Wayland client cannot place its windows; the compositor centres or tiles it.
            settingsWindow_ = std::make_unique<SettingsWindow>(host_, *page, glm::ivec2(0, 0),
                                                               background_.surfaceSize());
            settingsWindow_->SetNotice(notice_);
        } catch (const std::runtime_error& e) {
            engine_.log().Warning(e.what());
        }
        background_.MakeCurrent();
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

    // One wait on the poll set; timeoutMs -1 waits for whatever comes first. An open
    // settings window is served on the way, at its own pace.
    void Wait(int timeoutMs) {
        if (settingsWindow_)
            timeoutMs = timeoutMs < 0 ? kSettingsRedrawMs : std::min(timeoutMs, kSettingsRedrawMs);
        // A control request, or the control's next deadline, ends the wait too.
        if (const auto deadline = control_.WakeDeadline()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            const int leftMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 3600000));
            timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
        }
        waitFds_.assign(extra_.begin(), extra_.end());
        control_.AppendPollFds(waitFds_);
        connection_.Wait(timeoutMs, waitFds_);
        if (signals_.Stopped())
            quit_ = true;
        ServeSettingsWindow();
    }

    // The settings window's events and one frame of it; the background's context is made
    // current again afterwards, as SDL leaves its own.
    void ServeSettingsWindow() {
        if (!settingsWindow_)
            return;
        SDL_Event event;
        while (settingsWindow_ && SDL_PollEvent(&event)) {
            if (settingsWindow_->HandleEvent(event) && !settingsWindow_->isOpen())
                settingsWindow_.reset();
        }
        if (settingsWindow_) {
            settingsWindow_->Draw();
            if (!settingsWindow_->isOpen())
                settingsWindow_.reset();
        }
        background_.MakeCurrent();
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

    // What `wallpaper ctl` may do to this wallpaper; the settings open in an ordinary
    // window of their own, as drawn inside the background layer they would sit below every
    // window.
    RunControlActions ControlActions() {
        RunControlActions actions;
        actions.openSettings = [this] { OpenSettings(""); };
        actions.settingsOpen = [this] { return settingsWindow_ != nullptr; };
        actions.visible = [this] {
            return watch_.Visible(Clock::now(), engine_.targetFrameRate());
        };
        actions.stop = [this] { quit_ = true; };
        actions.quality = [this] {
            return RunQuality{quality_.step(), quality_.stepCount(), quality_.settings()};
        };
        return actions;
    }

    // The loop sleeps in its own poll set, which takes the socket's descriptors in Wait.
    static RunControlOptions ControlOptions(const std::optional<std::string>& output) {
        RunControlOptions options;
        options.powerSupplyDirectory = PowerSupplyDirectoryFromEnvironment();
        options.display = CurrentDisplayEndpointName();
        options.output = output;
        return options;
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

    SdlLibrary& sdl_;
    WaylandConnection& connection_;
    LayerBackground& background_;
    WaylandSeat& seat_;
    Sensors& sensors_;
    Session& session_;
    Engine& engine_;
    WallpaperHost& host_;
    SceneRenderer& renderer_;
    FrameQuality& quality_;
    StopSignals& signals_;
    RunInput input_;
    PreferenceFollower preferences_;
    FramePacer pacer_;
    RunFrameGate gate_;
    FrameCallbackWatch watch_;
    std::vector<pollfd> extra_;   // waited on beside the compositor
    std::vector<pollfd> waitFds_; // extra_ and the control socket's, for one wait
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::string notice_; // on top of the settings screen: the preference file's load problem
    ThemeTimerLease* themeLease_ = nullptr;
    FrameHooks hooks_;
    glm::ivec2 drawableSize_{0, 0};
    bool drawn_ = false;
    bool quit_ = false;
    RunControl control_; // last: its actions reach the members above
};

} // namespace

std::optional<NoWaylandDesktop> WhyNoWaylandDesktop() {
    try {
        if (auto missing = MissingForWaylandBackground(WaylandConnection().interfaces()))
            return NoWaylandDesktop{std::move(*missing), kExitNoBackground};
        return std::nullopt;
    } catch (const std::runtime_error& e) {
        return NoWaylandDesktop{e.what(), kFailure};
    }
}

int RunWaylandDesktop(const RunRequest& request, std::ostream& err) {
    const auto fail = [&err](int code, const std::string& what) {
        err << "wallpaper run: " << what << '\n';
        return code;
    };
    try {
        WaylandConnection connection;
        if (const auto missing = MissingForWaylandBackground(connection.interfaces()))
            return fail(kExitNoBackground, *missing);
        // One wallpaper per output: a second one hands over to the first.
        DesktopClaim claim;
        if (request.output) {
            claim = ClaimDesktop(request.output, RunControlSocketOptions(), err);
            if (claim.exitCode)
                return *claim.exitCode;
        }
        const WaylandOutput* output = nullptr;
        bool openSettings = request.settings;
        if (request.output) {
            output = connection.FindOutput(*request.output);
            if (output == nullptr)
                return fail(kUsage, "--output " + *request.output +
                                        ": no such monitor; the monitors are " +
                                        OutputNames(connection.Outputs()));
            // One settings screen for the whole desktop.
            const std::vector<OutputInfo> outputs = connection.Outputs();
            const OutputInfo* first = SettingsMonitor(outputs);
            openSettings = openSettings && first != nullptr && first->name == *request.output;
        }
        // Signals are caught from here on, before any thread (the GL driver's) starts.
        StopSignals signals;
        SdlLibrary sdl;
        Sensors sensors;
        LayerBackground background(connection, output);
        // The output's details may change while it runs; its scale is the background's.
        if (output != nullptr) {
            const std::string outputName = output->info.name;
            connection.onOutputsChanged = [&connection, &background, outputName] {
                if (const WaylandOutput* now = connection.FindOutput(outputName))
                    background.SetScale(now->scale);
            };
        }
        WaylandSeat seat(connection, background.surface());
        seat.SetSurfaceSize(background.surfaceSize());

        RunScene scene = StartRunScene(request, background.bufferSize(), sensors, err);
        if (!scene.usageError.empty())
            return fail(kUsage, scene.usageError);
        std::unique_ptr<Session>& session = scene.session;
        std::unique_ptr<ThemeTimerLease>& themeLease = scene.themeLease;

        // As in the window: frames that miss the frame-rate target for a second step the
        // drawing quality down, room to spare steps it back up.
        FrameQuality quality(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        SceneRenderer renderer(quality.settings());
        // The window's own framebuffer: the lightest frames need no copy into it.
        renderer.DrawStraightInto(0u);
        WaylandRunLoop loop(sdl, connection, background, seat, sensors, *session, renderer, quality,
                            signals, std::move(claim.socket), request.output, err);
        loop.SetThemeLease(themeLease.get());
        loop.ReportLoadProblem();
        if (openSettings)
            loop.OpenSettings("");
        loop.Run();
    } catch (const std::exception& e) {
        return fail(kFailure, e.what());
    }
    return 0;
}

} // namespace wp
