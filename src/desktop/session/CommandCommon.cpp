/*
 * Binds CLI11 options to variables of the caller and turns the filled HeadlessRequest into a
 * Session and an optional EventScript. The Add functions run while the command line is being set
 * up and return the option, so a command can configure it further; parsing later writes through
 * the references they were given. A value refused during parsing leaves as CLI::ValidationError,
 * while StartHeadless, called after parsing, writes its reason to err and returns nullopt.
 */
#include "desktop/session/CommandCommon.h"

#include "desktop/cli/FileChecks.h"
#include "desktop/cli/NumberOption.h"
#include "desktop/cli/SizeText.h"
#include "platform/engine/Log.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <stdexcept>

namespace wp {

CLI::Option* AddSceneOption(CLI::App& app, std::optional<std::filesystem::path>& scene) {
    return app.add_option("--scene", scene, "Scene file (default: the built-in scene)")
        ->type_name("FILE")
        ->check(DirectoryGivenForFile);
}

CLI::Option* AddSizeOption(CLI::App& app, glm::ivec2& size, const std::string& help) {
    return app
        .add_option_function<std::string>(
            "--size",
            [&size](const std::string& text) {
                // CLI11 reports failures through its own exception types. A std::invalid_argument
                // is not one of them and would pass by a handler for CLI::ParseError, so it is
                // translated here with its text kept.
                try {
                    size = ParseSizeText(text);
                } catch (const std::invalid_argument& e) {
                    throw CLI::ValidationError("--size", e.what());
                }
            },
            help)
        ->type_name("WxH");
}

CLI::Option* AddQualityOption(CLI::App& app, std::optional<QualityChoice>& quality,
                              const std::string& help) {
    return app
        .add_option_function<std::string>(
            "--quality",
            [&quality](const std::string& text) {
                quality = ParseQualityChoice(text);
                // An empty result means the word was not recognised. The message quotes at most
                // the first 32 characters, so a very long argument cannot flood the terminal.
                if (!quality)
                    throw CLI::ValidationError("--quality", "\"" + text.substr(0, 32) +
                                                                "\": give " +
                                                                std::string(kQualityChoiceWords));
            },
            help)
        ->type_name("QUALITY");
}

CLI::Option* AddHeadlessPrefsOption(CLI::App& app, std::optional<std::filesystem::path>& prefs) {
    return app
        .add_option("--prefs", prefs,
                    "Preference file to start from; read into memory, never written "
                    "(default: an empty store)")
        ->type_name("FILE")
        ->check(DirectoryGivenForFile);
}

CLI::Option* AddStepOption(CLI::App& app, double& dtSeconds, const std::string& help) {
    return AddSecondsOption(app, "--dt", dtSeconds, {0.0, false}, help);
}

CLI::Option* AddSeedOption(CLI::App& app, std::uint64_t& seed) {
    return AddWholeNumberOption(app, "--seed", seed, "Random seed");
}

CLI::Option* AddClockOption(CLI::App& app, std::string& clock, const std::string& typeName) {
    // capture_default_str copies the value clock holds now into the help text, so the default must
    // be set before this call. The text is stored unparsed; StartHeadless checks its form.
    return app
        .add_option("--clock", clock,
                    "Local wall clock when the run starts, fixed so runs are reproducible")
        ->capture_default_str()
        ->type_name(typeName);
}

CLI::Option* AddNoGyroscopeFlag(CLI::App& app, bool& gyroscope) {
    // The callback runs only when the flag is given; otherwise gyroscope keeps the value the
    // caller set.
    return app.add_flag_callback(
        "--no-gyroscope", [&gyroscope] { gyroscope = false; },
        "Run as a device without a gyroscope (the accelerometer path)");
}

CLI::Option* AddEventsOption(CLI::App& app, std::optional<std::filesystem::path>& events,
                             const std::string& help) {
    return app.add_option("--events", events, help)
        ->type_name("FILE")
        ->check(DirectoryGivenForFile);
}

std::optional<HeadlessStart> StartHeadless(const HeadlessRequest& request, SessionOptions options,
                                           std::string_view command, std::ostream& err) {
    // Returning std::nullopt from the lambda lets each failure below report and leave in a single
    // return statement.
    const auto usage = [&](const std::string& reason) {
        err << command << ": " << reason << '\n';
        return std::nullopt;
    };
    options.scene = request.scene;
    options.prefs = request.prefs;
    // Makes Session copy the preference file into a MemoryPreferenceStore. Without it Session
    // would open a PreferenceFile, at the default path when the request names none. An
    // options.store set by the command still takes precedence over both.
    options.prefsInMemory = true;
    options.size = request.size;
    options.fixedStep = static_cast<float>(request.dtSeconds);
    options.seed = request.seed;
    options.gyroscope = request.gyroscope;
    try {
        options.clock = ParseDateTime(request.clock);
    } catch (const std::invalid_argument&) {
        return usage("--clock " + request.clock +
                     ": give a local date-time as YYYY-MM-DDTHH:MM:SS");
    }

    HeadlessStart start;
    try {
        // The script is loaded first, so a bad events file fails before an engine is built or a
        // scene loaded.
        if (request.events)
            start.script = EventScript::Load(*request.events);
        start.session = std::make_unique<Session>(options);
    } catch (const std::runtime_error& e) {
        return usage(e.what());
    }
    return start;
}

namespace {

void EchoProblem(std::ostream& err, std::string_view command, const LogLine& line) {
    if (line.level != LogLevel::Info)
        err << command << ": " << LogLevelName(line.level) << ": " << line.text << '\n';
}

} // namespace

void EchoLogProblems(Log& log, std::string_view command, std::ostream& err) {
    for (const LogLine& line : log.lines())
        EchoProblem(err, command, line);
    // The sink outlives this call, so it owns a copy of command, whose view may not last. err is
    // held by reference and must live until the sink is replaced or the log is gone.
    log.SetSink([&err, command = std::string(command)](const LogLine& line) {
        EchoProblem(err, command, line);
    });
}

} // namespace wp
