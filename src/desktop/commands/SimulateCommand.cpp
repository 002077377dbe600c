/*
 * Runs the engine for a fixed number of equal steps with no drawing and writes the state it ends
 * in as JSON. The command-line half binds options to a shared request, and its callback hands that
 * request to the run. The run checks the values and the dump target first, then starts a headless
 * session, alternates due events with steps, and collects the state. Bad input ends with 2 and a
 * failed run or write with 1, which the callback turns into the process's exit code.
 */
#include "desktop/commands/SimulateCommand.h"

#include "content/StateDump.h"
#include "desktop/cli/FileChecks.h"
#include "desktop/cli/NumberOption.h"
#include "desktop/cli/SizeText.h"
#include "desktop/session/CommandCommon.h"
#include "desktop/session/Session.h"
#include "platform/engine/Log.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>

namespace wp {

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Paths that were not given become null rather than being left out, so "run" has the same keys in
// every dump.
nlohmann::ordered_json RunJson(const SimulateRequest& r) {
    using Json = nlohmann::ordered_json;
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
    // Hands the code back, so a check can report and return in one statement.
    const auto fail = [&err](int code, const std::string& message) {
        err << "wallpaper simulate: " << message << '\n';
        return code;
    };
    if (request.frames < 0)
        return fail(kUsage, "--frames must be 0 or more");
    // The negated comparison also catches NaN, which compares false with everything; infinity
    // passes it and is left to isfinite.
    if (!(request.dtSeconds > 0.0) || !std::isfinite(request.dtSeconds))
        return fail(kUsage, "--dt must be a number of seconds above 0");
    if (request.size.x < 1 || request.size.y < 1 || request.size.x > kMaxSidePx ||
        request.size.y > kMaxSidePx)
        return fail(kUsage,
                    "--size must be 1 to " + std::to_string(kMaxSidePx) + " pixels each way");
    if (request.dump.empty())
        return fail(kUsage, "--dump needs a file, or - for standard output");
    // Checked before the run, so that a long simulation is not lost at its end.
    if (request.dump != "-") {
        try {
            CheckFileWritable(request.dump);
        } catch (const std::runtime_error& e) {
            // An unwritable target counts as a failure (1), not as bad usage (2).
            return fail(kFailure, std::string("cannot write the dump: ") + e.what());
        }
    }

    SessionOptions options;
    options.decodeTextures = false;
    std::optional<HeadlessStart> start = StartHeadless(request, options, "wallpaper simulate", err);
    if (!start)
        return kUsage;
    // Both references point into what start holds, so start has to live until the dump is taken.
    Session& session = *start->session;
    Engine& engine = session.engine();
    EchoLogProblems(engine.log(), "wallpaper simulate", err);

    nlohmann::ordered_json dump;
    try {
        // Events of frame i go in before step i. With 3 frames, i is 0, 1 and 2, so frame 3 is
        // never asked for; with 0 frames no event is applied and the dump shows the state right
        // after the start.
        for (std::int64_t i = 0; i < request.frames; ++i) {
            if (start->script)
                start->script->ApplyDue(i, session);
            session.Step(request.dtSeconds);
        }
        dump = DumpState(engine, session.registry());
    } catch (const std::exception& e) {
        return fail(kFailure, e.what());
    }
    engine.log().SetSink({});
    // The ordered JSON appends new keys, so "run" lands after the engine's state.
    dump["run"] = RunJson(request);

    const std::string text = dump.dump(2) + "\n";
    if (request.dump == "-") {
        // Flushed before the test, since a buffered write shows its error only once it is pushed
        // out.
        out << text << std::flush;
        if (!out)
            return fail(kFailure, "cannot write the dump to standard output");
        return 0;
    }
    // Binary mode keeps line ends as they are, and an older dump is replaced whole.
    std::ofstream file(request.dump, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing writes out what is still buffered, so an error such as a full disk is seen by the
    // test below.
    file.close();
    if (!file)
        return fail(kFailure, request.dump.string() + ": cannot write the dump");
    return 0;
}

void AddSimulateCommand(CLI::App& app) {
    // Shared because the options write into its fields and the callback reads them during parsing,
    // after this function has returned; the callback's copy keeps it alive.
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
    AddSceneOption(*sim, request->scene);
    AddHeadlessPrefsOption(*sim, request->prefs);
    AddWholeNumberOption(*sim, "--frames", request->frames, 0,
                         std::numeric_limits<std::int64_t>::max(), "Frames to run");
    AddStepOption(*sim, request->dtSeconds, "Fixed step in seconds a frame (default 1/60)");
    AddSeedOption(*sim, request->seed);
    AddSizeOption(*sim, request->size,
                  "Screen size in pixels; the orientation follows (default 1080x1920)");
    AddClockOption(*sim, request->clock, "ISO-DATE-TIME");
    AddNoGyroscopeFlag(*sim, request->gyroscope);
    AddEventsOption(*sim, request->events, "Events file applied frame by frame");
    sim->add_option("--dump", request->dump,
                    "Where the state goes: a file, or - for standard "
                    "output")
        ->capture_default_str()
        ->type_name("FILE")
        ->check(MissingParentDirectory);
    // The callback returns nothing, so a code other than 0 leaves as an exception that carries it.
    sim->callback([request] {
        if (const int code = RunSimulateCommand(*request, std::cout, std::cerr); code != 0)
            throw CLI::RuntimeError(code);
    });
}

} // namespace wp
