// The `wallpaper` program: one command line for every way the wallpaper runs (in a window,
// headless to images, simulated to JSON) and for its preference file and gradients.
// Exit codes: 0 success, 1 a failure while running, 2 bad usage, 3 no background here.
#include "desktop/cli/CrashReport.h"
#include "desktop/cli/ParseErrorReport.h"
#include "desktop/commands/GradientsCommand.h"
#include "desktop/commands/PrefsCommand.h"
#include "desktop/commands/SimulateCommand.h"
// --- Further commands: their headers ---
#include "desktop/commands/AutostartCommand.h"
#include "desktop/commands/OutputsCommand.h"
#include "desktop/commands/RenderCommand.h"
#include "desktop/commands/ManualPage.h"
#include "desktop/control/ControlCommand.h"
#include "desktop/display/wayland/WaylandLog.h"
#include "desktop/run/RunCommand.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

namespace {

constexpr int kFailure = 1;

} // namespace

int main(int argc, char** argv) {
    wp::InstallCrashReport();
    // Every line the program prints is its own, libwayland's too.
    wp::RouteWaylandLog(std::cerr, "wallpaper: Wayland: ");
    CLI::App app{"An animated particle-trail live wallpaper", "wallpaper"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("wallpaper ") + WP_VERSION);
    app.footer("With no command the wallpaper runs in a window, as `wallpaper run` does.\n"
               "Exit codes: 0 success, 1 failure, 2 bad usage, 3 this desktop cannot have the "
               "wallpaper as its background (run --desktop).");

    // In the order --help and the manual list them: running it first, then its settings.
    wp::AddRunCommand(app);
    wp::AddControlCommand(app);
    wp::AddOutputsCommand(app);
    wp::AddRenderCommand(app);
    wp::AddSimulateCommand(app);
    wp::AddPrefsCommand(app);
    wp::AddGradientsCommand(app);
    wp::AddAutostartCommand(app);
    wp::AddManualPageFlag(app, WP_VERSION);

    try {
        // --- No command: the wallpaper in its window ---
        // AddRunCommand runs it then, with the options of `run` given to the program.
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        // A command ran and reports its own exit code; it has already said why.
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        // Help prints and succeeds; every other parse error is bad usage, said in our words.
        return wp::ReportParseError(app, e, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "wallpaper: " << e.what() << '\n';
        return kFailure;
    }
    return 0;
}
