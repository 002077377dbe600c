// What the commands that run the wallpaper share: the options they name alike on the command
// line, the headless session render and simulate start from them, and the engine's warnings
// and errors shown to the user. Each command keeps its own checks, wording and option order.
#pragma once

#include "desktop/session/EventScript.h"
#include "desktop/session/Session.h"
#include "render/QualityChoice.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace wp {

class Log;

// The options of a headless run, alike in render and simulate.
struct HeadlessRequest {
    std::optional<std::filesystem::path> scene;  // nullopt: the embedded default scene
    std::optional<std::filesystem::path> prefs;  // read into memory, never written
    std::optional<std::filesystem::path> events; // the events file applied frame by frame
    double dtSeconds = 1.0 / 60.0;               // the fixed step, seconds a frame, > 0
    std::uint64_t seed = 1;                      // the engine's random seed
    glm::ivec2 size{1080, 1920};                 // screen pixels, each 1..16384
    std::string clock = "2025-01-01T12:00:00";   // the local wall clock at the first frame
    bool gyroscope = true;                       // false: a device without one
};

// The shared options, one function each so that every command keeps its own order in --help.
// Input files that are directories and numbers out of range are bad usage as they parse.
// Where the commands word an option their own way, the caller gives the help text. The
// targets must live as long as app (a command's request, held by its callback).
CLI::Option* AddSceneOption(CLI::App& app, std::optional<std::filesystem::path>& scene);
// Checks WxH as it parses, so a bad size is bad usage before anything runs.
CLI::Option* AddSizeOption(CLI::App& app, glm::ivec2& size, const std::string& help);
// --quality automatic|battery-saver|best|STEP; a step past the lightest is the lightest.
CLI::Option* AddQualityOption(CLI::App& app, std::optional<QualityChoice>& quality,
                              const std::string& help);
// The preference file of a headless run, read into memory and never written.
CLI::Option* AddHeadlessPrefsOption(CLI::App& app, std::optional<std::filesystem::path>& prefs);
CLI::Option* AddStepOption(CLI::App& app, double& dtSeconds, const std::string& help);
CLI::Option* AddSeedOption(CLI::App& app, std::uint64_t& seed);
CLI::Option* AddClockOption(CLI::App& app, std::string& clock, const std::string& typeName);
CLI::Option* AddNoGyroscopeFlag(CLI::App& app, bool& gyroscope);
CLI::Option* AddEventsOption(CLI::App& app, std::optional<std::filesystem::path>& events,
                             const std::string& help);

// A headless run ready to go: the session and the events file it applies, if any.
struct HeadlessStart {
    std::unique_ptr<Session> session;
    std::optional<EventScript> script;
};

// Starts what request names: the preference file read into memory, a fixed step of
// dtSeconds, and the request's seed, size, wall clock and gyroscope. What the request does not
// say (showFps, decodeTextures) stays as the command set it in options. The files the user
// named are read before anything runs. A bad clock or an unreadable or invalid scene,
// preference or events file is bad usage: written to err as "<command>: <reason>", and the
// result is nullopt.
std::optional<HeadlessStart> StartHeadless(const HeadlessRequest& request, SessionOptions options,
                                           std::string_view command, std::ostream& err);

// Shows the log's warnings and errors on err as "<command>: <level>: <text>": those logged so
// far (while loading, say) at once, then each one as it is logged, until the log's sink is
// replaced.
void EchoLogProblems(Log& log, std::string_view command, std::ostream& err);

} // namespace wp
