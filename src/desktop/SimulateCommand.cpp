/*
 * Runs a session for a fixed number of steps and writes the resulting state as JSON.
 * RunSimulateCommand checks the options, loads the events file and the session, alternates due
 * events with steps, then takes the dump and adds the options of the run to it. Errors up to the
 * end of loading return the usage code, and errors while stepping, dumping or writing return the
 * failure code. AddSimulateCommand binds the command-line options to one shared request and turns
 * a nonzero result into the exit code of the program.
 */
#include "desktop/SimulateCommand.h"

#include "desktop/SizeText.h"

#include "content/StateDump.h"
#include "desktop/EventScript.h"
#include "desktop/Session.h"
#include "platform/engine/Log.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace wp {

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Info lines are dropped here, but they still appear in the dump's log.
void EchoProblem(std::ostream& err, const LogLine& line) {
    if (line.level != LogLevel::Info)
        err << LogLevelName(line.level) << ": " << line.text << '\n';
}

nlohmann::ordered_json RunJson(const SimulateRequest& r) {
    using Json = nlohmann::ordered_json;
    // A file option that was not given is written as null, so each run has the same keys.
    const auto path = [](const std::optional<std::filesystem::path>& p) {
        return p ? Json(p->string()) : Json(nullptr);
    };
    return Json{{"scene", path(r.scene)},
                {"prefs", path(r.prefs)},
                {"events", path(r.events)},
                {"frames", r.frames},
                {"dt", r.dtSeconds},
                {"seed", r.seed},
                {"size", Json::array({r.size.x, r.size.y})},
                {"clock", r.clock},
                {"gyroscope", r.gyroscope}};
}

} // namespace

int RunSimulateCommand(const SimulateRequest& request, std::ostream& out, std::ostream& err) {
    // Prints the reason and hands the code back, so a check can report and return in one
    // statement.
    const auto fail = [&err](int code, const std::string& message) {
        err << "simulate: " << message << '\n';
        return code;
    };
    // Zero frames is valid: the loop is skipped and the dump shows the state right after loading.
    if (request.frames < 0)
        return fail(kUsage, "--frames must be 0 or more");
    // The comparison is negated because NaN fails every comparison: NaN > 0.0 is false, so it is
    // rejected here. Infinity passes that test and is caught by isfinite.
    if (!(request.dtSeconds > 0.0) || !std::isfinite(request.dtSeconds))
        return fail(kUsage, "--dt must be a number of seconds above 0");
    if (request.size.x < 1 || request.size.y < 1 || request.size.x > kMaxSidePx ||
        request.size.y > kMaxSidePx)
        return fail(kUsage,
                    "--size must be 1 to " + std::to_string(kMaxSidePx) + " pixels each way");
    if (request.dump.empty())
        return fail(kUsage, "--dump needs a file, or - for standard output");

    SessionOptions options;
    options.scene = request.scene;
    options.prefs = request.prefs;
    // Changes the wallpaper makes to its preferences stay in memory, so a run does not alter the
    // file it started from.
    options.prefsInMemory = true;
    options.size = request.size;
    // The session's fixed step is a float, while Step below receives the unrounded double.
    options.fixedStep = static_cast<float>(request.dtSeconds);
    options.seed = request.seed;
    options.gyroscope = request.gyroscope;
    // Nothing is drawn in this command, so image contents are not needed.
    options.decodeTextures = false;
    try {
        options.clock = ParseDateTime(request.clock);
    } catch (const std::invalid_argument&) {
        return fail(kUsage,
                    "--clock " + request.clock + ": give a local date-time as YYYY-MM-DDTHH:MM:SS");
    }

    // Files the user named are read before anything runs; a bad one is bad usage.
    std::optional<EventScript> script;
    // Declared outside the try block so that it lives on through the frame loop and the dump.
    std::unique_ptr<Session> session;
    try {
        if (request.events)
            script = EventScript::Load(*request.events);
        session = std::make_unique<Session>(options);
    } catch (const std::runtime_error& e) {
        return fail(kUsage, e.what());
    }

    Engine& engine = session->engine();
    // Lines logged while the session was being built came before the sink existed, so they are
    // echoed here first. Installing the sink afterwards keeps the order and prints no line twice.
    for (const LogLine& line : engine.log().lines())
        EchoProblem(err, line);
    engine.log().SetSink([&err](const LogLine& line) { EchoProblem(err, line); });

    nlohmann::ordered_json dump;
    try {
        // i is the number of frames already run. Events for frame 0 apply before the first step,
        // and with --frames 3 the last ones applied are those due at frame 2.
        for (std::int64_t i = 0; i < request.frames; ++i) {
            if (script)
                script->ApplyDue(i, *session);
            session->Step(request.dtSeconds);
        }
        // Inside the try block so that an exception while reading the state is also reported as a
        // failure of the run.
        dump = DumpState(engine, session->registry());
    } catch (const std::exception& e) {
        return fail(kFailure, e.what());
    }
    // The state has been captured, so later log lines, such as those from tearing down the
    // session, are no longer echoed.
    engine.log().SetSink({});
    // Added after the engine's sections, which makes it the last key.
    dump["run"] = RunJson(request);

    const std::string text = dump.dump(2) + "\n";
    if (request.dump == "-") {
        // The flush forces buffered text out now, so the check that follows sees a failed write.
        out << text << std::flush;
        if (!out)
            return fail(kFailure, "cannot write the dump to standard output");
        return 0;
    }
    std::ofstream file(request.dump, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes what is still buffered and sets the fail bit on error; testing the stream
    // before this would miss a disk that filled up at the end.
    file.close();
    if (!file)
        return fail(kFailure, request.dump.string() + ": cannot write the dump");
    return 0;
}

void AddSimulateCommand(CLI::App& app) {
    // Shared because the option and callback lambdas run during parsing, after this function has
    // returned. They hold copies of the pointer; the plain options bind to fields of the same
    // object, which those copies keep alive.
    auto request = std::make_shared<SimulateRequest>();
    CLI::App* sim = app.add_subcommand(
        "simulate", "Run the wallpaper headless without drawing and write its state as JSON");
    sim->footer("Runs are reproducible: the step, the seed and the wall clock are fixed, so the "
                "same\noptions and files give the same dump. The dump's layout and the events "
                "file are\ndescribed in assets/scenes/README.md.\n"
                "Events: a JSON array of {\"frame\": N, \"type\": T, ...}, T one of preference "
                "{key,\nvalue?, kind?}, custom {name, data?}, visibility {visible}, size {width, "
                "height},\nscreen {width, height, orientation?}, tap {x, y}, finger-down {id?, "
                "x?, y?},\nfinger-up {id?, x?, y?}, key {code, down | held}, gyro {x, y, z}, "
                "accel {x, y, z},\nclock {shift}. Frame N applies before the frame that runs "
                "after N frames.\n"
                "A bad option, an unreadable file or a bad event exits with 2.");
    sim->add_option("--scene", request->scene, "Scene file (default: the built-in scene)")
        ->type_name("FILE");
    sim->add_option("--prefs", request->prefs,
                    "Preference file to start from; read into memory, never written "
                    "(default: an empty store)")
        ->type_name("FILE");
    sim->add_option("--frames", request->frames, "Frames to run")
        ->capture_default_str()
        ->type_name("N");
    sim->add_option("--dt", request->dtSeconds, "Fixed step in seconds a frame (default 1/60)")
        ->type_name("SECONDS");
    sim->add_option("--seed", request->seed, "Random seed")->capture_default_str()->type_name("N");
    sim->add_option_function<std::string>(
           "--size",
           [request](const std::string& text) {
               // CLI11 reports its own error types as usage errors, so the parser's exception is
               // translated into one that names the option.
               try {
                   request->size = ParseSizeText(text);
               } catch (const std::invalid_argument& e) {
                   throw CLI::ValidationError("--size", e.what());
               }
           },
           "Screen size in pixels; the orientation follows (default 1080x1920)")
        ->type_name("WxH");
    sim->add_option("--clock", request->clock,
                    "Local wall clock at the first frame, fixed so runs are reproducible")
        ->capture_default_str()
        ->type_name("ISO-DATE-TIME");
    sim->add_flag_callback(
        "--no-gyroscope", [request] { request->gyroscope = false; },
        "Run as a device without a gyroscope (the accelerometer path)");
    sim->add_option("--events", request->events, "Events file applied frame by frame")
        ->type_name("FILE");
    sim->add_option("--dump", request->dump,
                    "Where the state goes: a file, or - for standard "
                    "output")
        ->capture_default_str()
        ->type_name("FILE");
    // Throwing is how a CLI11 callback passes an exit code out of parsing; a result of 0 simply
    // returns.
    sim->callback([request] {
        if (const int code = RunSimulateCommand(*request, std::cout, std::cerr); code != 0)
            throw CLI::RuntimeError(code);
    });
}

} // namespace wp
