/*
 * Takes one output from a Wayland connection to a running wallpaper and turns whatever ends the
 * run into an exit code. RunWaylandDesktop first checks the compositor and claims the output, then
 * builds the background, seat, scene and surface as locals that borrow from those made earlier,
 * and hands them to RunOnSurface for the length of the run. The order of those locals matters,
 * since they are destroyed in reverse. WhyNoWaylandDesktop makes the same compositor check on a
 * connection of its own, without starting anything.
 */
#include "desktop/run/WaylandDesktopRun.h"

#include "desktop/cli/ExitStatus.h"
#include "desktop/cli/GnomeShellHost.h"
#include "desktop/control/ControlCommand.h"
#include "desktop/control/ControlPaths.h"
#include "desktop/display/Outputs.h"
#include "desktop/display/SdlLibrary.h"
#include "desktop/display/Sensors.h"
#include "desktop/display/StopSignals.h"
#include "desktop/display/wayland/LayerBackground.h"
#include "desktop/display/wayland/LayerShellSupport.h"
#include "desktop/display/wayland/SwayWindows.h"
#include "desktop/display/wayland/WaylandConnection.h"
#include "desktop/display/wayland/WaylandSeat.h"
#include "desktop/run/LayerBackgroundSurface.h"
#include "desktop/run/RunCommand.h"
#include "desktop/run/RunControl.h"
#include "desktop/run/RunOnSurface.h"
#include "desktop/run/RunScene.h"
#include "desktop/session/Session.h"
#include "desktop/supervise/DesktopNotification.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;

// Serves both as the line on standard error and as the notification's body, so it has to make
// sense without the "wallpaper run:" prefix.
constexpr const char* kSwaybgCovers =
    "sway's own background program (swaybg, started for the `output * bg ...` line of its "
    "config) draws over this wallpaper, so the screen shows that instead; to see the "
    "wallpaper, add `swaybg_command -` to sway's config (~/.config/sway/config) and run "
    "`swaymsg reload`";

// Said on standard error, and once a login as a notification when nobody reads it (a
// wallpaper started at login).
void SayWhatCovers(std::ostream& err) {
    err << "wallpaper run: " << kSwaybgCovers << '\n';
    // A terminal on standard error means the line above has a reader, so no notification is sent.
    if (::isatty(STDERR_FILENO) == 1)
        return;
    try {
        const std::filesystem::path dir = ControlDirectory();
        // Comes before the notification, which is given this folder together with the key
        // "swaybg-covers".
        PrepareControlDirectory(dir);
        SendDesktopNotificationOnce(
            dir, "swaybg-covers", "Live wallpaper: sway's own background covers it", kSwaybgCovers);
    } catch (const std::runtime_error&) {
        // No private folder to remember it in: standard error has said it.
    }
}

} // namespace

std::optional<NoWaylandDesktop> WhyNoWaylandDesktop() {
    try {
        // The connection is a temporary: it is closed once the check has its answer, before the
        // function returns.
        if (auto missing = MissingForWaylandBackground(WaylandConnection().interfaces()))
            return NoWaylandDesktop{std::move(*missing), kExitNoBackground};
        return std::nullopt;
    } catch (const std::runtime_error& e) {
        return NoWaylandDesktop{e.what(), kFailure};
    }
}

int RunWaylandDesktop(const RunRequest& request, std::ostream& err) {
    // Hands the code back so that a failing step can print and return in one statement.
    const auto fail = [&err](int code, const std::string& what) {
        err << "wallpaper run: " << what << '\n';
        return code;
    };
    try {
        WaylandConnection connection;
        // Checked before the claim, so a compositor that cannot show a background ends the run
        // without touching another wallpaper's claim.
        if (const auto missing = MissingForWaylandBackground(connection.interfaces()))
            return fail(kExitNoBackground, *missing);
        // One wallpaper per output: a second one hands over to the first.
        DesktopClaim claim;
        // Without a named output nothing is claimed, and the run goes on with a default claim. An
        // exit code in the claim means this process has nothing left to run.
        if (request.output) {
            claim = ClaimDesktop(request.output, RunControlSocketOptions(), err);
            if (claim.exitCode)
                return *claim.exitCode;
        }
        const WaylandOutput* output = nullptr;
        bool openSettings = request.settings;
        // Stays true when no output is named, since that run is then the only one to speak. With
        // outputs DP-1 and HDMI-A-1 and DP-1 as the settings monitor, the run for HDMI-A-1 gets
        // false: it drops the settings request and leaves the swaybg warning to the other.
        bool firstOutput = true; // speaks for the whole desktop
        if (request.output) {
            output = connection.FindOutput(*request.output);
            if (output == nullptr)
                return fail(kUsage, "--output " + *request.output +
                                        ": no such monitor; the monitors are " +
                                        OutputNames(connection.Outputs()));
            // One settings screen for the whole desktop.
            const std::vector<OutputInfo> outputs = connection.Outputs();
            // May be null; then no named output counts as the first and the settings stay closed.
            const OutputInfo* first = SettingsMonitor(outputs);
            firstOutput = first != nullptr && first->name == *request.output;
            openSettings = openSettings && firstOutput;
        }
        // Signals are caught from here on, before any thread (the GL driver's) starts.
        StopSignals signals;
        SdlLibrary sdl(SdlLibrary::Use::BesideBackground);
        Sensors sensors;
        // Plasma's desktop is a window of plasmashell's own with Plasma's wallpaper in it.
        LayerBackground background(connection, output,
                                   IsKdeSession() ? BackgroundLayer::AboveDesktop
                                                  : BackgroundLayer::Background);
        // The output's details may change while it runs; its scale is the background's.
        if (output != nullptr) {
            // The name is copied and looked up again at each change, so the callback does not lean
            // on the output pointer found at the start. An output that is no longer found leaves
            // the scale as it was.
            const std::string outputName = output->info.name;
            connection.onOutputsChanged = [&connection, &background, outputName] {
                if (const WaylandOutput* now = connection.FindOutput(outputName))
                    background.SetScale(now->scale);
            };
        }
        WaylandSeat seat(connection, background.surface());
        // Wayland reports pointer and touch positions in surface coordinates, while drawing is in
        // buffer pixels: at scale 2 a 1920x1080 surface has a 3840x2160 buffer. Hence the seat
        // gets the surface size and the scene below the buffer size.
        seat.SetSurfaceSize(background.surfaceSize());

        // A bad scene comes back as text in usageError and exits with 2; an exception thrown here
        // exits with 1.
        RunScene scene = StartRunScene(request, background.bufferSize(), sensors, err);
        if (!scene.usageError.empty())
            return fail(kUsage, scene.usageError);
        // Borrows the host and input of the scene's session, so the scene has to outlive it.
        LayerBackgroundSurface surface(sdl, connection, background, seat, sensors, signals,
                                       scene.session->host(), scene.session->engine().input());
        // Null when there is no sway to follow; the surface is told so by the null pointer passed
        // below.
        const std::unique_ptr<SwayWindows> sway = SwayWindows::Connect(request.output.value_or(""));
        if (sway && firstOutput && sway->ConfigStartsBackground())
            SayWhatCovers(err);
        surface.FollowSwayWindows(sway.get());
        // The claim's socket moves into the run here, so claim no longer has it afterwards.
        SurfaceRun run{std::move(claim.socket), request.output, request.notice, openSettings,
                       request.quality};
        RunOnSurface(surface, scene, std::move(run), err);
    } catch (const std::exception& e) {
        // Unwinding has already destroyed the surface, background and connection when this prints.
        return fail(kFailure, e.what());
    }
    return 0;
}

} // namespace wp
