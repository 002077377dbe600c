/*
 * Runs the simulate command in-process and checks its exit code, its error text and the JSON state
 * it dumps. Each command test fills a SimulateRequest and passes it to a helper that captures both
 * output streams as strings, then looks for an error message or parses the dump. The expected
 * codes are 0 for success, 2 for a bad option or input file and 1 when the dump cannot be written.
 * The last test exercises the size parser directly.
 */
#include "desktop/commands/SimulateCommand.h"

#include "prefs/PreferenceTestDir.h"

#include "desktop/cli/SizeText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace wp {
namespace {

struct Result {
    int code;
    std::string out, err;
};

Result Simulate(const SimulateRequest& request) {
    std::ostringstream out, err;
    const int code = RunSimulateCommand(request, out, err);
    return {code, out.str(), err.str()};
}

TEST(SimulateCommandTest, BadOptionsAndFilesAreUsageErrorsThatSayWhy) {
    const test::PreferenceTestDir dir;
    // Event 0 is well formed and event 1 is a tap without coordinates, so the expected message
    // must carry index 1 and the first missing key.
    std::ofstream(dir.path() / "bad-events.json")
        << R"([{"frame": 0, "type": "custom", "name": "reset"}, {"frame": 1, "type": "tap"}])";
    // The text breaks off inside a tag, so the file can be read but not parsed, unlike the
    // missing-file case.
    std::ofstream(dir.path() / "bad-prefs.xml") << "<map><string name=";
    struct Case {
        const char* name;
        std::function<void(SimulateRequest&)> change;
        // Matched as a substring right after "simulate: ", so an entry may stop early; the corrupt
        // prefs one ends after the path and leaves the parser's wording open.
        std::string error;
    };
    const Case cases[] = {
        {"frames", [](SimulateRequest& r) { r.frames = -1; }, "--frames must be 0 or more"},
        {"dt", [](SimulateRequest& r) { r.dtSeconds = 0; }, "--dt must be"},
        {"clock", [](SimulateRequest& r) { r.clock = "noon"; }, "--clock noon: give a local"},
        {"size",
         [](SimulateRequest& r) {
             r.size = {0, 10};
         },
         "--size must be"},
        {"missing prefs", [&](SimulateRequest& r) { r.prefs = dir.path() / "none.xml"; },
         (dir.path() / "none.xml").string() + ": cannot read"},
        {"corrupt prefs", [&](SimulateRequest& r) { r.prefs = dir.path() / "bad-prefs.xml"; },
         (dir.path() / "bad-prefs.xml").string() + ": "},
        {"missing scene", [&](SimulateRequest& r) { r.scene = dir.path() / "none.json"; },
         (dir.path() / "none.json").string() + ": cannot open"},
        {"bad event", [&](SimulateRequest& r) { r.events = dir.path() / "bad-events.json"; },
         (dir.path() / "bad-events.json").string() + ": event 1: missing \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulateRequest request;
        // Every case starts from a default request and spoils one field, which ties the error to
        // that field.
        c.change(request);
        const Result r = Simulate(request);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("simulate: " + c.error), std::string::npos) << r.err;
    }
}

TEST(SimulateCommandTest, TheSameOptionsGiveTheSameDumpToAFileOrStandardOutput) {
    const test::PreferenceTestDir dir;
    SimulateRequest request;
    request.frames = 30;
    request.seed = 7;
    // The screen watcher's class-wide "alive" flag stays false once a watcher of an earlier
    // run in this process was destroyed, so the runs compared both come after one.
    ASSERT_EQ(Simulate(request).code, 0);
    const Result first = Simulate(request);
    ASSERT_EQ(first.code, 0) << first.err;
    // The earlier runs left dump unset and so wrote to standard output; only the destination
    // changes here.
    request.dump = dir.path() / "state.json";
    ASSERT_EQ(Simulate(request).code, 0);

    const auto dump = nlohmann::json::parse(first.out);
    const auto again = nlohmann::json::parse(test::ReadFile(request.dump));
    EXPECT_TRUE(dump == again) << nlohmann::json::diff(dump, again).dump(1);
    EXPECT_EQ(dump["frameCount"], 30);
    EXPECT_EQ(dump["run"]["seed"], 7);
    // The first 19 characters are the date and time to the second; whatever follows is ignored. No
    // clock was requested, so this pins the default start time.
    EXPECT_EQ(dump["wallClock"]["iso"].get<std::string>().substr(0, 19), "2025-01-01T12:00:00");
    EXPECT_GT(dump["liveParticleCount"].get<int>(), 0);
}

TEST(SimulateCommandTest, TheRunSettingsReachTheEngine) {
    SimulateRequest request;
    request.frames = 0;
    request.gyroscope = false;
    request.size = {1920, 1080};
    request.dtSeconds = 0.05;
    request.clock = "2030-06-01T08:30:00";
    const Result r = Simulate(request);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto dump = nlohmann::json::parse(r.out);
    EXPECT_EQ(dump["frameCount"], 0);
    EXPECT_EQ(dump["gyroscope"]["available"], false);
    EXPECT_EQ(dump["screen"]["width"], 1920);
    // Orientation is not part of the request: it follows from 1920 being wider than 1080.
    EXPECT_EQ(dump["screen"]["orientation"], "LandscapeLeft");
    // The tolerance leaves room for single precision, where 0.05 becomes about 0.0500000007.
    EXPECT_NEAR(dump["time"]["fixedStep"].get<double>(), 0.05, 1e-7);
    EXPECT_EQ(dump["wallClock"]["iso"].get<std::string>().substr(0, 19), "2030-06-01T08:30:00");
}

TEST(SimulateCommandTest, AnUnwritableDumpIsAFailure) {
    const test::PreferenceTestDir dir;
    SimulateRequest request;
    request.frames = 0;
    // The parent folder is never created, so the file cannot be opened even though the run itself
    // is valid.
    request.dump = dir.path() / "no-such-dir" / "state.json";
    const Result r = Simulate(request);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write the dump"), std::string::npos) << r.err;
}

TEST(SimulateCommandTest, ScreenSizesParseOnlyAsWidthByHeight) {
    EXPECT_EQ(ParseSizeText("1080x1920"), glm::ivec2(1080, 1920));
    EXPECT_EQ(ParseSizeText("1x16384"), glm::ivec2(1, 16384));
    // The whole text must match, so a trailing space or a third number fails. "0x10" is a zero
    // width rather than hexadecimal, and 16385 is one past the largest accepted side.
    for (const char* bad : {"", "1080", "x1920", "1080x", "0x10", "10x16385", "10x10 ", "-5x10",
                            "1e3x10", "10x10x10"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseSizeText(bad), std::invalid_argument);
    }
}

} // namespace
} // namespace wp
