#include "desktop/run/RunCommand.h"

#include "desktop/cli/ExitStatus.h"
#include "desktop/cli/FileChecks.h"
#include "desktop/cli/NumberOption.h"
#include "desktop/cli/SizeText.h"
#include "desktop/control/ControlCommand.h"
#include "desktop/control/ControlPaths.h"
#include "desktop/display/Outputs.h"
#include "desktop/display/RunInput.h"
#include "desktop/display/Sensors.h"
#include "desktop/display/Window.h"
#include "desktop/pacing/Pacer.h"
#include "desktop/pacing/RunFrameGate.h"
#include "desktop/run/PreferenceFollower.h"
#include "desktop/run/RunControl.h"
#include "desktop/run/RunScene.h"
#include "desktop/run/ThemeTimerLease.h"
#include "desktop/run/WaylandDesktopRun.h"
#include "desktop/screen/ImGuiLayer.h"
#include "desktop/screen/SettingsScreen.h"
#include "desktop/screen/SettingsScreenPages.h"
#include "desktop/screen/SettingsWindow.h"
#include "desktop/session/CommandCommon.h"
#include "desktop/session/Session.h"
#include "desktop/supervise/DesktopNotification.h"
#include "desktop/supervise/DesktopSupervisor.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "render/FrameQuality.h"
#include "render/SceneRenderer.h"

#include <CLI/CLI.hpp>
#include <SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;
// How often an open settings window redraws while the wallpaper is hidden.
constexpr int kSettingsRedrawMs = 33;

// SDL from SDL_Init to SDL_Quit. SDL turns SIGINT and SIGTERM into SDL_QUIT, which ends the
// loop like closing the window does.
class SdlLibrary {
public:
    SdlLibrary() {
        // Sensors are read once a frame; left to SDL they would wake the hidden wallpaper
        // every millisecond.
        SDL_SetHint(SDL_HINT_AUTO_UPDATE_SENSORS, "0");
        // A wallpaper never keeps the screen awake.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The click that focuses the window is a tap too, above all on the desktop.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // Mouse and touch stay apart: the touch package makes a finger of the mouse itself.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        // Without sensors the pointer stands in for the tilt.
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_SENSOR) != 0 &&
            SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
        // With no display SDL falls back to drivers that show nothing; a wallpaper nobody
        // sees would only burn CPU, unless someone asked for exactly that.
        const std::string driver = SDL_GetCurrentVideoDriver();
        if ((driver == "offscreen" || driver == "dummy") && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
            SDL_Quit();
            throw std::runtime_error("no display to show the wallpaper on (set DISPLAY or "
                                     "WAYLAND_DISPLAY); `wallpaper render` draws frames "
                                     "without one");
        }
    }
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// The window's loop around one session. Everything it holds lives on the main thread.
class RunLoop {
public:
    RunLoop(Window& window, Sensors& sensors, Session& session, SceneRenderer& renderer,
            ImGuiLayer& imgui, std::unique_ptr<ControlSocket> controlSocket,
            const std::optional<std::string>& output)
        : window_(window), sensors_(sensors), session_(session), engine_(session.engine()),
          host_(session.host()), renderer_(renderer), imgui_(imgui), screen_(host_),
          input_(engine_.input()), control_(engine_, session.file(), std::move(controlSocket),
                                            ControlActions(), ControlOptions(output)) {
        host_.onOpenSettings = [this](const std::string& className) { OpenSettings(className); };
        hooks_.render = [this] { Render(); };
        hooks_.overlay = [this] {
            if (drawn_)
                renderer_.DrawLabels(engine_.gui().labels());
        };
    }
    ~RunLoop() { host_.onOpenSettings = nullptr; }
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Follows edits of the file store by other programs.
    void WatchPreferences(std::ostream& err) {
        preferences_ = std::make_unique<PreferenceFollower>(session_.file(), err);
    }

    // What the user must read on top of the settings screen, after what is there already.
    void AddNotice(const std::string& text) {
        if (text.empty())
            return;
        notice_ = notice_.empty() ? text : notice_ + "\n" + text;
        screen_.SetNotice(notice_);
        if (settingsWindow_)
            settingsWindow_->SetNotice(notice_);
    }

    // A preference file that could not be read at start-up is said where the user looks:
    // on the settings screen and as a desktop notification, not only on standard error.
    void ReportLoadProblem() {
        const PreferenceFile* file = session_.file();
        if (file == nullptr || file->loadProblem().empty())
            return;
        AddNotice("The settings file could not be read: " + file->loadProblem());
        SendDesktopNotification("Live wallpaper: the settings file could not be read",
                                file->loadProblem());
    }

    // The lease that tells whether this wallpaper rotates the themes; let go while hidden.
    void SetThemeLease(ThemeTimerLease* lease) { themeLease_ = lease; }
    // Drawn frames report their time to it, and the renderer takes its settings.
    void SetFrameQuality(FrameQuality* quality) { quality_ = quality; }

    void Run() {
        while (!quit_) {
            PumpEvents();
            if (quit_)
                break;
            PollPreferences();
            control_.Poll();
            if (quit_)
                break;
            const FrameDecision decision = gate_.Next(IsVisible() && !control_.paused());
            if (decision.postVisibility)
                host_.PostVisibilityChanged(*decision.postVisibility);
            if (!decision.runFrame) {
                // No frame will carry the event, so the wallpaper hears it now (and turns
                // its gyroscope off) before the loop sleeps.
                host_.DispatchPosted(engine_);
                // A wallpaper nobody sees leaves the theme rotation to one that is seen.
                if (themeLease_)
                    themeLease_->Release();
                WaitWhileHidden();
                continue;
            }
            if (decision.restartPacing)
                pacer_.Restart();
            const int fps = control_.FrameRateLimit(engine_.targetFrameRate());
            const double realSeconds = pacer_.WaitForNextFrame(fps);
            if (quality_)
                quality_->FrameStarted(std::chrono::steady_clock::now());
            RunFrame(realSeconds);
            control_.CountFrame();
            if (quality_ && quality_->FrameDone(std::chrono::steady_clock::now(), drawn_, fps))
                renderer_.settings() = quality_->settings();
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
        if (!window_.isDesktop()) {
            screen_.Open(*page);
            return;
        }
        // Drawn inside the desktop background the screen would sit below every window.
        if (settingsWindow_) {
            settingsWindow_->Open(*page);
            return;
        }
        glm::ivec2 position, size;
        SDL_GetWindowPosition(window_.sdl(), &position.x, &position.y);
        SDL_GetWindowSize(window_.sdl(), &size.x, &size.y);
        try {
            settingsWindow_ = std::make_unique<SettingsWindow>(host_, *page, position, size);
            settingsWindow_->SetNotice(notice_);
        } catch (const std::runtime_error& e) {
            engine_.log().Warning(e.what());
        }
    }

private:
    bool IsVisible() const {
        const Uint32 flags = SDL_GetWindowFlags(window_.sdl());
        return window_.visible() && (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
    }

    RunInput::Geometry Geometry() const { return {window_.size(), window_.drawableSize()}; }

    void PumpEvents() {
        SDL_Event event;
        while (!quit_ && SDL_PollEvent(&event))
            HandleEvent(event);
    }

    // Blocks in SDL until something happens (a window event, a control request, an edit of
    // the preference file, a power check that may end a battery pause): no frames, no CPU.
    // The loop then decides again. The wall clock keeps running meanwhile, so timers
    // measured on it see the whole pause.
    void WaitWhileHidden() {
        SDL_Event event;
        control_.ArmWake(preferences_ ? preferences_->fd() : -1);
        // An open settings window keeps drawing while the wallpaper behind it sleeps.
        const int got = settingsWindow_ ? SDL_WaitEventTimeout(&event, kSettingsRedrawMs)
                                        : SDL_WaitEvent(&event);
        control_.DisarmWake();
        if (got != 0)
            HandleEvent(event);
        else if (!settingsWindow_)
            throw std::runtime_error(std::string("cannot wait for window events: ") +
                                     SDL_GetError());
        if (settingsWindow_)
            settingsWindow_->Draw();
    }

    RunControlActions ControlActions() {
        RunControlActions actions;
        actions.openSettings = [this] { OpenSettings(""); };
        actions.settingsOpen = [this] { return screen_.isOpen() || settingsWindow_ != nullptr; };
        actions.visible = [this] { return IsVisible(); };
        actions.stop = [this] { quit_ = true; };
        actions.quality = [this] {
            return quality_ ? RunQuality{quality_->step(), quality_->stepCount(), quality_->settings()}
                            : RunQuality{0, 1, renderer_.settings()};
        };
        return actions;
    }

    static RunControlOptions ControlOptions(const std::optional<std::string>& output) {
        RunControlOptions options;
        options.powerSupplyDirectory = PowerSupplyDirectoryFromEnvironment();
        options.display = CurrentDisplayEndpointName();
        options.output = output;
        // A request arriving while the loop sleeps in SDL ends the sleep with this event.
        const Uint32 wakeEvent = SDL_RegisterEvents(1);
        if (wakeEvent != static_cast<Uint32>(-1)) {
            options.wake = [wakeEvent] {
                SDL_Event event{};
                event.type = wakeEvent;
                SDL_PushEvent(&event);
            };
        }
        return options;
    }

    void HandleEvent(const SDL_Event& event) {
        window_.HandleVisibilityEvent(event);
        if (event.type == SDL_QUIT) {
            quit_ = true;
            return;
        }
        if (settingsWindow_ && settingsWindow_->HandleEvent(event)) {
            if (!settingsWindow_->isOpen())
                settingsWindow_.reset(); // back to the wallpaper alone
            return;
        }
        if (event.type == SDL_WINDOWEVENT &&
            event.window.windowID == SDL_GetWindowID(window_.sdl())) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                quit_ = true;
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                const glm::ivec2 size = window_.drawableSize();
                session_.SetScreen(size);
                host_.PostDesiredSizeChanged(size.x, size.y);
            }
        }
        // ImGui follows every event so that it is up to date when the screen opens; what it
        // takes counts only while the screen shows.
        const bool took = imgui_.ProcessEvent(event);
        if (input_.Handle(event, screen_.isOpen(), took, Geometry()) ==
            RunInput::Outcome::CloseScreen)
            screen_.Close();
    }

    void PollPreferences() {
        if (preferences_)
            preferences_->Poll(host_, engine_.log());
    }

    void RunFrame(double realSeconds) {
        SDL_SensorUpdate();
        std::optional<glm::vec2> pointer;
        if (SDL_GetMouseFocus() == window_.sdl()) {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            pointer = glm::vec2(static_cast<float>(x), static_cast<float>(y));
        }
        const float step =
            std::min(static_cast<float>(realSeconds), engine_.time().maximumDeltaTime());
        sensors_.Feed(engine_.input(), pointer, glm::vec2(window_.size()), step);

        drawableSize_ = window_.drawableSize();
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
        if (screen_.isOpen()) {
            imgui_.NewFrame();
            screen_.Draw();
            imgui_.Render();
        }
        window_.SwapBuffers();
        if (settingsWindow_) {
            settingsWindow_->Draw();
            if (!settingsWindow_->isOpen())
                settingsWindow_.reset();
        }
    }

    void Render() {
        const Camera* camera = session_.camera();
        if (camera == nullptr || drawableSize_.x <= 0 || drawableSize_.y <= 0)
            return;
        renderer_.Render(engine_.scene(), *camera, drawableSize_.x, drawableSize_.y);
        drawn_ = true;
    }

    Window& window_;
    Sensors& sensors_;
    Session& session_;
    Engine& engine_;
    WallpaperHost& host_;
    SceneRenderer& renderer_;
    ImGuiLayer& imgui_;
    SettingsScreen screen_;                          // inside the window
    std::unique_ptr<SettingsWindow> settingsWindow_; // beside the desktop background
    std::string notice_; // on top of either screen: the preference file's load problem
    ThemeTimerLease* themeLease_ = nullptr;
    RunInput input_;
    FramePacer pacer_;
    RunFrameGate gate_;
    RunControl control_;
    std::unique_ptr<PreferenceFollower> preferences_;
    FrameHooks hooks_;
    FrameQuality* quality_ = nullptr;
    glm::ivec2 drawableSize_{0, 0};
    bool drawn_ = false;
    bool quit_ = false;
};

// Mesa's CPU rasteriser allocates and frees a large buffer on every instanced draw (one a
// trail group). With glibc's defaults each free handed the pages back to the kernel and the
// next draw had them faulted in again, zeroed: hundreds of brk calls a second and an eighth
// of the CPU of a 540x960 frame. A wallpaper runs all day: keep freed memory for reuse. The
// process's peak stays what it was; only that peak is kept rather than given back.
void KeepFreedMemoryForReuse() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

constexpr const char* kNoBackgroundSummary = "Live wallpaper: this desktop cannot show it as its "
                                             "background";

// Started at login nobody reads standard error: the user hears once a login why no wallpaper
// shows. Typed in a terminal, the message there is enough.
void NoticeNoBackground(const std::string& why) {
    if (::isatty(STDERR_FILENO) == 1)
        return;
    try {
        const std::filesystem::path dir = ControlDirectory(std::getenv("XDG_RUNTIME_DIR"));
        PrepareControlDirectory(dir);
        SendDesktopNotificationOnce(dir, "no-background", kNoBackgroundSummary, why);
    } catch (const std::runtime_error&) {
        // No private folder to remember it in: standard error has said it.
    }
}

} // namespace

int RunRunCommand(const RunRequest& request, std::ostream& err) {
    const auto fail = [&err](int code, const std::string& what) {
        err << "wallpaper run: " << what << '\n';
        return code;
    };
    if (request.size.x < 1 || request.size.y < 1 || request.size.x > kMaxSidePx ||
        request.size.y > kMaxSidePx) {
        return fail(kUsage, "--size " + std::to_string(request.size.x) + "x" +
                                std::to_string(request.size.y) + ": each side must be from 1 to " +
                                std::to_string(kMaxSidePx));
    }

    // A compositor that cannot have the background says so once, not once per output.
    if (request.desktop && CurrentDisplayServer() == DisplayServer::Wayland) {
        if (const auto no = WhyNoWaylandDesktop()) {
            if (no->exitCode == kExitNoBackground && request.settings && !request.output) {
                // The menu's settings entry still edits the settings: in a window, saying
                // there and in a notification why the background is not there.
                err << "wallpaper run: " << no->why << "; the settings open in a window\n";
                SendDesktopNotification(kNoBackgroundSummary,
                                        no->why + ". The settings open in a window.");
                RunRequest windowed = request;
                windowed.desktop = false;
                windowed.notice = "This desktop cannot show the live wallpaper as its "
                                  "background: " + no->why + ".";
                return RunRunCommand(windowed, err);
            }
            if (no->exitCode == kExitNoBackground)
                NoticeNoBackground(no->why);
            return fail(no->exitCode, no->why);
        }
    }
    // One scene per process: the desktop on several monitors is a process for each, and
    // one desktop background per display: a second one hands over to the first.
    if (request.desktop && !request.output) {
        const DisplayClaim claim = ClaimDisplay(err);
        if (claim.exitCode)
            return *claim.exitCode;
        return RunDesktopSupervisor(CurrentDisplayServer(), err);
    }
    if (request.desktop && request.output)
        EndWithSupervisor();
    KeepFreedMemoryForReuse();
    // The Wayland background speaks to the compositor itself; SDL's windows cannot be one.
    if (request.desktop && CurrentDisplayServer() == DisplayServer::Wayland)
        return RunWaylandDesktop(request, err);

    try {
        WindowOptions windowOptions;
        bool openSettings = request.settings;
        DesktopClaim claim;
        if (request.output) {
            claim = ClaimDesktop(request.output, RunControlSocketOptions(), err);
            if (claim.exitCode)
                return *claim.exitCode;
            const std::vector<OutputInfo> outputs = ListOutputs(CurrentDisplayServer());
            const OutputInfo* output = FindOutput(outputs, *request.output);
            if (output == nullptr)
                return fail(kUsage, "--output " + *request.output +
                                        ": no such monitor; the "
                                        "monitors are " +
                                        OutputNames(outputs));
            windowOptions.output = *output;
            // One settings screen for the whole desktop, on the primary monitor.
            openSettings = openSettings && output == SettingsMonitor(outputs);
        }
        SdlLibrary sdl;
        windowOptions.size = request.size;
        windowOptions.fullscreen = request.fullscreen;
        windowOptions.desktop = request.desktop;
        Window window(windowOptions);
        Sensors sensors;

        RunScene scene = StartRunScene(request, window.drawableSize(), sensors, err);
        if (!scene.usageError.empty())
            return fail(kUsage, scene.usageError);
        std::unique_ptr<Session>& session = scene.session;
        std::unique_ptr<ThemeTimerLease>& themeLease = scene.themeLease;

        // Frames that miss the frame-rate target for a second step the drawing quality down,
        // room to spare steps it back up.
        FrameQuality quality(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        SceneRenderer renderer(quality.settings());
        // The window's own framebuffer: the lightest frames need no copy into it.
        renderer.DrawStraightInto(0u);
        ImGuiLayer imgui(window.sdl(), SDL_GL_GetCurrentContext(),
                         ImGuiLayer::FontPxFor(window.size().y));
        RunLoop loop(window, sensors, *session, renderer, imgui, std::move(claim.socket),
                     request.output);
        loop.WatchPreferences(err);
        loop.ReportLoadProblem();
        loop.AddNotice(request.notice);
        loop.SetThemeLease(themeLease.get());
        loop.SetFrameQuality(&quality);
        if (openSettings)
            loop.OpenSettings("");
        loop.Run();
    } catch (const std::exception& e) {
        return fail(kFailure, e.what());
    }
    return 0;
}

namespace {

// The options of `run`, on the command itself and, for the wallpaper with no command, on the
// program; both fill the same request.
void AddRunOptions(CLI::App& on, const std::shared_ptr<RunRequest>& request) {
    CLI::Option* size =
        AddSizeOption(on, request->size, "Window size in pixels (default 540x960, portrait)");
    CLI::Option* fullscreen =
        on.add_flag("--fullscreen", request->fullscreen, "Fill the screen with the window");
    CLI::Option* desktop =
        on.add_flag("--desktop", request->desktop,
                    "Be the desktop background on every monitor, that clicks reach: on X11 a "
                    "desktop-type window below all others, on Wayland a surface on the "
                    "compositor's background layer (it needs the layer shell). One process "
                    "per monitor, restarted if it crashes; monitors that come, go or change "
                    "are followed")
            ->excludes(size)
            ->excludes(fullscreen);
    on.add_option("--output", request->output,
                  "With --desktop: the background on this monitor only (names: `wallpaper "
                  "outputs`), framed for its size and orientation")
        ->type_name("NAME")
        ->needs(desktop);
    on.add_flag("--preview", request->preview,
                "Run as the host's preview (the wallpaper may ignore taps there)");
    on.add_flag("--show-fps", request->showFps, "Draw the frame-time readout");
    on.add_flag("--settings", request->settings,
                "Open the settings screen at start; with --desktop, on the primary monitor, or "
                "the running desktop background's when one runs, or in a window where the "
                "desktop cannot have the wallpaper as its background");
    // A directory is made only for the default path: one named by hand that is missing is
    // more likely a typo than a wish for a new directory.
    on.add_option("--prefs", request->prefs,
                  "Preference file, read and written as the settings change (default: the "
                  "user's, see `wallpaper prefs path`); edits by other programs show at once. "
                  "Its directory must exist")
        ->type_name("FILE")
        ->check(FileOutsideExistingDirectory);
    AddSceneOption(on, request->scene);
    AddWholeNumberOption(on, "--seed", request->seed, "Random seed (default: a new one every run)");
}

} // namespace

void AddRunCommand(CLI::App& app) {
    auto request = std::make_shared<RunRequest>();
    CLI::App* run = app.add_subcommand(
        "run", "Run the live wallpaper in a window (the default), full screen or as the "
               "desktop background (X11, or Wayland with the layer shell). Mouse and touch tap "
               "it, a multi-tap opens the settings screen, and Escape or Menu reach the "
               "wallpaper. A gyroscope or accelerometer is used when SDL reports one; without "
               "a gyroscope or accelerometer the pointer position over the window stands in "
               "for the device tilt. Ends on closing the window, SIGINT or SIGTERM");
    AddRunOptions(*run, request);
    const auto start = [request] {
        if (const int code = RunRunCommand(*request, std::cerr); code != 0)
            throw CLI::RuntimeError(code);
    };
    run->callback(start);

    // `wallpaper --desktop` is `wallpaper run --desktop`.
    AddRunOptions(*app.add_option_group("Run", "With no command, the options of `run`"), request);
    app.callback([&app, start] {
        if (app.get_subcommands().empty())
            start();
    });
}

} // namespace wp
