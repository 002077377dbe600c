/*
 * Turns a `ctl` request into messages to the wallpapers' control sockets, and their replies into
 * printed lines and an exit code. AddControlCommand binds the command line to a ControlRequest;
 * RunControlCommand checks it, finds the endpoints and sends them the same line one after another.
 * ClaimDisplay and ClaimDesktop serve a wallpaper that is about to start: they try to take the
 * display's lock or to listen on its socket. When another process has it, they go through
 * HandOver, which asks that one to open its settings screen, and the exitCode they set tells the
 * caller to exit.
 */
#include "desktop/control/ControlCommand.h"

#include "desktop/cli/NearestName.h"
#include "desktop/cli/NumberOption.h"
#include "desktop/control/ControlClient.h"

#include <CLI/CLI.hpp>

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace wp {

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// This table feeds the help text, the check for unknown names and the message for a missing
// command, so a new entry shows up in all three. A command that takes a value also needs the
// takesValue test in RunControlCommand.
constexpr std::array kCommands = {
    ControlCommandInfo{"pause", "stop drawing and simulating (no frames, no CPU) until resume"},
    ControlCommandInfo{"resume", "go on after pause"},
    ControlCommandInfo{"toggle", "pause when running, resume when paused"},
    ControlCommandInfo{"next", "change the theme now, as the theme timer does: the parts the "
                               "random theme options name, every part when none is on"},
    ControlCommandInfo{"settings", "open the settings screen, whatever OpenSettings_key says"},
    ControlCommandInfo{"reload", "read the preference file again"},
    ControlCommandInfo{"stop", "end cleanly"},
    ControlCommandInfo{
        "status",
        "print one JSON object a line (one per monitor): paused and pausedBy, "
        "framesPerSecond, frameRateTarget, frameRateLimit, monitor, preferenceFile, theme, "
        "the power state and the battery setting, and the drawing quality"},
    ControlCommandInfo{"quality",
                       "QUALITY from now on: automatic (the steps follow the frame rate), "
                       "battery-saver (the lightest step), best (the finest) or a step's "
                       "number (0 the finest, up to status's lightestStep), until the "
                       "DesktopQuality_key setting changes or the wallpaper restarts"},
};

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const ControlCommandInfo& command : kCommands)
        names.emplace_back(command.name);
    return names;
}

std::string DisplayText(const std::string& endpointName) {
    return endpointName.empty() ? "any display" : "display " + endpointName;
}

std::filesystem::path DirectoryOf(const ControlRequest& request) {
    return request.directory.empty() ? ControlDirectory()
                                     : request.directory;
}

} // namespace

std::span<const ControlCommandInfo> ControlCommands() {
    return kCommands;
}

int RunControlCommand(const ControlRequest& request, std::ostream& out, std::ostream& err) {
    const auto fail = [&err](int code, const std::string& what) {
        err << "wallpaper ctl: " << what << '\n';
        return code;
    };
    if (request.command.empty()) {
        std::string list;
        // Commas go between the names and " or " before the last: "pause, resume, toggle, next,
        // settings, reload, stop, status or quality".
        for (std::size_t i = 0; i < kCommands.size(); ++i)
            list += std::string(i == 0                      ? ""
                                : i + 1 == kCommands.size() ? " or "
                                                            : ", ") +
                    kCommands[i].name;
        return fail(kUsage, "give a command: " + list + "; see `wallpaper ctl --help`");
    }
    if (std::string unknown = UnknownName("command", request.command, CommandNames());
        !unknown.empty())
        return fail(kUsage, unknown);
    const bool takesValue = request.command == "quality";
    if (takesValue && request.value.empty())
        return fail(kUsage, "quality takes automatic, battery-saver, best or a step");
    if (!takesValue && !request.value.empty())
        return fail(kUsage, request.command + " takes no value, not \"" +
                                request.value.substr(0, 32) + "\"");
    // The request is a single line, so a value follows its command after a space, as in "quality
    // best".
    const std::string line = takesValue ? request.command + " " + request.value : request.command;
    const std::filesystem::path dir = DirectoryOf(request);
    // An unset display is looked up in the environment. One set to an empty string is passed on as
    // it is and, with no output named, matches any display.
    const std::string display = request.display ? *request.display : CurrentDisplayEndpointName();
    std::vector<ControlEndpoint> endpoints;
    try {
        endpoints = FindControlEndpoints(dir, display, request.output);
    } catch (const std::exception& e) {
        return fail(kFailure, e.what());
    }
    const std::string where =
        DisplayText(display) + (request.output ? ", monitor " + *request.output : "");
    // Negative seconds count as zero and parts of a millisecond are cut: 0.5 becomes 500 ms,
    // 0.0004 becomes 0.
    const auto timeout = std::chrono::milliseconds(
        static_cast<long long>(std::max(0.0, request.timeoutSeconds) * 1000));

    // code keeps a failure once one is seen, so a later success does not hide it. reached counts
    // the wallpapers that turned out to be there, whether or not they did what was asked; it stays
    // 0 when none was found or all had gone.
    int code = 0;
    int reached = 0;
    // The desktop has one settings screen, however many monitors: the first one that
    // answers opens it.
    const bool once = request.command == "settings";
    for (const ControlEndpoint& endpoint : endpoints) {
        if (once && reached > 0 && code == 0)
            break;
        const ControlReply reply = SendControlRequest(endpoint, line, timeout);
        // Each status line is a JSON object that names its monitor itself.
        const bool named = endpoints.size() > 1 && request.command != "status";
        const std::string who = named ? endpoint.name + ": " : std::string();
        switch (reply.status) {
        case ControlReply::Status::Ok:
            ++reached;
            if (!reply.text.empty())
                out << who << reply.text << '\n';
            break;
        case ControlReply::Status::Error:
            ++reached;
            code = fail(kFailure, who + reply.text);
            break;
        // Not counted as reached: a socket whose owner has gone is treated as if it had not been
        // found, so the messages after the loop still apply. The text is empty when the file
        // vanished before the connection.
        case ControlReply::Status::NotRunning:
            if (!reply.text.empty())
                err << "wallpaper ctl: " << reply.text << '\n';
            break;
        // Counted as reached, since a wallpaper may well be there; otherwise a slow one would also
        // be reported as not running.
        case ControlReply::Status::Failed:
            ++reached;
            code = fail(kFailure, who + reply.text);
            break;
        }
    }
    if (reached == 0 && request.output) {
        // The monitor is mistyped, or its wallpaper is gone: say which ones run.
        std::vector<std::string> running;
        try {
            for (const ControlEndpoint& other : FindControlEndpoints(dir, display, std::nullopt)) {
                // Endpoint names look like "x11-:0@DP-1", with the monitor after the last '@'.
                // MakeControlEndpoint replaces any '@' inside a monitor name, so the last one is
                // the separator. A name without '@' belongs to the whole display and is left out.
                const std::size_t at = other.name.rfind('@');
                if (at != std::string::npos)
                    running.push_back(other.name.substr(at + 1));
            }
        } catch (const std::exception&) {
            // Then only what is certain is said.
        }
        if (!running.empty()) {
            std::string list;
            for (std::size_t i = 0; i < running.size(); ++i)
                list += (i == 0 ? "" : i + 1 == running.size() ? " and " : ", ") + running[i];
            return fail(kFailure, "no wallpaper runs on " + where +
                                      (running.size() == 1 ? "; the monitor with one is "
                                                           : "; the monitors with one are ") +
                                      list + " (`wallpaper ctl --output " + running.front() + " " +
                                      request.command + "`)");
        }
    }
    if (reached == 0)
        return fail(kFailure, "no wallpaper runs on " + where + " (no control socket in " +
                                  dir.string() + "); `wallpaper run --desktop` starts one");
    return code;
}

void AddControlCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and writes to them while parsing, after this function
    // has returned. The callback's copy of the pointer keeps the request alive until then.
    auto request = std::make_shared<ControlRequest>();
    CLI::App* ctl = app.add_subcommand(
        "ctl", "Control the running desktop background of this display: pause or resume it, "
               "change the theme now, open its settings screen, re-read the preference file, "
               "stop it, print its status as JSON, or choose its drawing quality");
    std::string commands;
    for (const ControlCommandInfo& command : kCommands)
        commands += std::string("\n  ") + command.name + ": " + command.summary;
    // Not required by CLI11: without one, the commands are said in our words.
    ctl->add_option("COMMAND", request->command, "What the wallpaper does:" + commands);
    ctl->add_option("QUALITY", request->value,
                    "With quality: automatic, battery-saver, best or a step's number");
    ctl->add_option("--output", request->output,
                    "The wallpaper of this monitor only, when one runs per monitor (default: "
                    "every wallpaper of the display)")
        ->type_name("NAME");
    AddSecondsOption(*ctl, "--timeout", request->timeoutSeconds, {0.0, true, 3600.0},
                     "Seconds to wait for each answer (default 5)");
    // The exception carries a nonzero exit code out through CLI11's parse; on 0 the callback
    // simply returns.
    ctl->callback([request] {
        if (const int code = RunControlCommand(*request, std::cout, std::cerr); code != 0)
            throw CLI::RuntimeError(code);
    });
}

namespace {

// Another desktop background holds the display or the monitor: it opens its settings screen
// (the first of the display's wallpapers that answers, when endpoint is nullopt). It may
// still be starting, so its socket gets a moment to appear. Returns the exit code.
int HandOver(const std::filesystem::path& dir, const std::string& display,
             const std::optional<std::string>& output, std::ostream& err) {
    const std::string where =
        DisplayText(display) + (output ? ", monitor " + *output : std::string());
    // The limit is checked between rounds, so a round begun just before it still finishes: with
    // one endpoint, a request sent at 4.9 s may last until about 7.9 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Starts as Failed with no text, which is what remains, and prints as "no answer", when no
    // socket appears in time.
    ControlReply reply;
    do {
        std::vector<ControlEndpoint> endpoints;
        try {
            endpoints = FindControlEndpoints(dir, display, output);
        } catch (const std::exception& e) {
            reply = {ControlReply::Status::Failed, e.what()};
        }
        for (const ControlEndpoint& endpoint : endpoints) {
            reply = SendControlRequest(endpoint, "settings", std::chrono::seconds(3));
            if (reply.status == ControlReply::Status::Ok)
                break;
        }
        // Either status is an answer from a running wallpaper, so asking again is pointless.
        // Failed and NotRunning are retried, since the other one may not be listening yet.
        if (reply.status == ControlReply::Status::Ok || reply.status == ControlReply::Status::Error)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    if (reply.status == ControlReply::Status::Ok) {
        err << "wallpaper run: a desktop background already runs on " << where
            << "; it opens its settings screen (`wallpaper ctl` controls it)\n";
        return 0;
    }
    err << "wallpaper run: a desktop background already runs on " << where
        << " but did not open its settings screen: "
        << (reply.text.empty() ? "no answer" : reply.text) << '\n';
    return kFailure;
}

} // namespace

DisplayClaim ClaimDisplay(std::ostream& err) {
    DisplayClaim claim;
    const std::string display = CurrentDisplayEndpointName();
    const std::filesystem::path dir = ControlDirectory();
    try {
        // The directory has to be ready first because the lock file lives in it. No monitor is
        // named, so this lock is the display's own: "x11-:0.lock" beside a monitor's
        // "x11-:0@DP-1.lock".
        PrepareControlDirectory(dir);
        claim.lock = ControlLock::Take(MakeControlEndpoint(dir, display).lock);
    } catch (const std::exception& e) {
        err << "wallpaper run: control socket: " << e.what()
            << "; a second desktop background cannot be told from this one\n";
        // Neither lock nor exitCode is set here, which lets the caller carry on without the
        // single-instance check.
        return claim;
    }
    // An empty lock without an exception is taken to mean that another process holds it.
    if (!claim.lock)
        claim.exitCode = HandOver(dir, display, std::nullopt, err);
    return claim;
}

DesktopClaim ClaimDesktop(const std::optional<std::string>& output, ControlSocket::Options options,
                          std::ostream& err) {
    DesktopClaim claim;
    const std::string display = CurrentDisplayEndpointName();
    // Declared outside the try block because HandOver below still needs the directory in its
    // socket path.
    ControlEndpoint endpoint;
    try {
        endpoint =
            MakeControlEndpoint(ControlDirectory(), display, output);
        claim.socket = ControlSocket::Listen(endpoint, std::move(options));
    } catch (const std::exception& e) {
        err << "wallpaper run: control socket: " << e.what()
            << "; `wallpaper ctl` cannot reach this wallpaper\n";
        return claim;
    }
    if (claim.socket)
        return claim;

    claim.exitCode = HandOver(endpoint.socket.parent_path(), display, output, err);
    return claim;
}

} // namespace wp
