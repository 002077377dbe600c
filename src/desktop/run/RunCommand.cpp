#include "desktop/run/RunCommand.h"

#include "desktop/cli/ExitStatus.h"
#include "desktop/cli/FileChecks.h"
#include "desktop/cli/GnomeShellHost.h"
#include "desktop/cli/NumberOption.h"
#include "desktop/cli/SizeText.h"
#include "desktop/control/ControlCommand.h"
#include "desktop/control/ControlPaths.h"
#include "desktop/display/Outputs.h"
#include "desktop/display/SdlLibrary.h"
#include "desktop/display/Sensors.h"
#include "desktop/display/Window.h"
#include "desktop/run/RunControl.h"
#include "desktop/run/RunOnSurface.h"
#include "desktop/run/RunScene.h"
#include "desktop/run/ShellBackgroundSurface.h"
#include "desktop/run/WaylandDesktopRun.h"
#include "desktop/run/WindowSurface.h"
#include "desktop/session/CommandCommon.h"
#include "desktop/session/Session.h"
#include "desktop/supervise/DesktopNotification.h"
#include "desktop/supervise/DesktopSupervisor.h"
#include "prefs/PreferenceDirectory.h"
#include "prefs/PreferencePath.h"

#include <CLI/CLI.hpp>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;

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
        const std::filesystem::path dir = ControlDirectory();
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
    // GNOME has no layer shell; its shell shows the wallpaper's window through the extension.
    bool shellBackground = false;
    if (request.desktop && CurrentDisplayServer() == DisplayServer::Wayland) {
        if (const auto no = WhyNoWaylandDesktop()) {
            std::optional<std::string> gnomeWhy;
            if (no->exitCode == kExitNoBackground && IsGnomeSession())
                gnomeWhy = WhyNoGnomeBackground();
            if (no->exitCode != kExitNoBackground || !IsGnomeSession() || gnomeWhy) {
                // Without the extension the background is one command away: said as a
                // failure, not as a desktop that cannot have one.
                const int code = gnomeWhy ? kExitFailure : no->exitCode;
                const std::string why = gnomeWhy ? *gnomeWhy : no->why;
                if (request.settings && !request.output &&
                    (code == kExitNoBackground || gnomeWhy)) {
                    // The menu's settings entry still edits the settings: in a window, saying
                    // there and in a notification why the background is not there.
                    err << "wallpaper run: " << why << "; the settings open in a window\n";
                    SendDesktopNotification(kNoBackgroundSummary,
                                            why + ". The settings open in a window.");
                    RunRequest windowed = request;
                    windowed.desktop = false;
                    windowed.notice = "This desktop cannot show the live wallpaper as its "
                                      "background: " +
                                      why + ".";
                    return RunRunCommand(windowed, err);
                }
                if (code == kExitNoBackground)
                    NoticeNoBackground(why);
                return fail(code, why);
            }
            shellBackground = true;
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
    // The supervisor starts each monitor's wallpaper with the same options: each one finds
    // its own file, made from the main one the first time.
    if (request.desktop && request.output && request.prefsPerMonitor) {
        RunRequest own = request;
        own.prefsPerMonitor = false;
        try {
            const std::filesystem::path main =
                request.prefs ? *request.prefs : DefaultPreferencePath();
            own.prefs = MonitorPreferencePath(main, *request.output);
            if (!request.prefs)
                CreatePrivateDirectories(own.prefs->parent_path());
            SeedPreferenceFile(main, *own.prefs);
        } catch (const std::runtime_error& e) {
            return fail(kFailure, std::string("--prefs-per-monitor: ") + e.what());
        }
        return RunRunCommand(own, err);
    }
    KeepFreedMemoryForReuse();
    // The Wayland background speaks to the compositor itself; SDL's windows cannot be one.
    if (request.desktop && CurrentDisplayServer() == DisplayServer::Wayland && !shellBackground)
        return RunWaylandDesktop(request, err);
    // The window GNOME's shell adopts is a Wayland one, never an Xwayland one, and a plain
    // one: nobody sees its frame, and a decorated window loses its title when shown again.
    if (shellBackground) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        SDL_SetHint("SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", "0");
    }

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
        SdlLibrary sdl(SdlLibrary::Use::Window);
        windowOptions.size = request.size;
        windowOptions.fullscreen = request.fullscreen;
        windowOptions.desktop = request.desktop && !shellBackground;
        windowOptions.shellBackground = shellBackground;
        Window window(windowOptions);
        Sensors sensors;

        RunScene scene = StartRunScene(request, window.drawableSize(), sensors, err);
        if (!scene.usageError.empty())
            return fail(kUsage, scene.usageError);
        SurfaceRun run{std::move(claim.socket), request.output, request.notice, openSettings,
                       request.quality};
        if (shellBackground) {
            ShellBackgroundSurface surface(window, sensors, scene.session->host(),
                                           scene.session->engine().input());
            run.shellBackground = &surface;
            RunOnSurface(surface, scene, std::move(run), err);
        } else {
            WindowSurface surface(window, sensors, scene.session->host(),
                                  scene.session->engine().input(),
                                  window.isDesktop() ? WindowSurface::SettingsPlace::Beside
                                                     : WindowSurface::SettingsPlace::Inside);
            RunOnSurface(surface, scene, std::move(run), err);
        }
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
                    "compositor's background layer (it needs the layer shell), on GNOME a "
                    "window that GNOME Shell shows as the background through the program's "
                    "extension (livewallpaper@localhost, turned on by `wallpaper autostart "
                    "on` or `gnome-extensions enable`). One process "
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
    on.add_flag("--prefs-per-monitor", request->prefsPerMonitor,
                "With --desktop: each monitor its own settings, in a file beside the "
                "preference file named after the monitor (preferences.HDMI-1.xml), made from "
                "the preference file the first time; each monitor's settings screen edits "
                "its own (`wallpaper ctl --output NAME settings`)")
        ->needs(desktop);
    AddSceneOption(on, request->scene);
    AddWholeNumberOption(on, "--seed", request->seed, "Random seed (default: a new one every run)");
    AddQualityOption(on, request->quality,
                     "Drawing quality for this run: automatic (the steps follow the frame rate), "
                     "battery-saver (the lightest step), best (the finest), or a step's number "
                     "(0 the finest; `wallpaper ctl status` says the lightest). Default: the "
                     "stored setting DesktopQuality_key; `wallpaper ctl quality` changes it "
                     "while running");
}

} // namespace

void AddRunCommand(CLI::App& app) {
    auto request = std::make_shared<RunRequest>();
    CLI::App* run = app.add_subcommand(
        "run", "Run the live wallpaper in a window (the default), full screen or as the "
               "desktop background (X11, Wayland with the layer shell, or GNOME through its "
               "shell's extension). Mouse and touch tap "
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
