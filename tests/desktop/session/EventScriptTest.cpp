/*
 * Checks that a JSON event script is parsed strictly and replayed into a session at the frames it
 * names. The tests without a fixture pass text to Parse or a path to Load and compare the message
 * of the std::runtime_error that comes back. The fixture tests own a session with a fixed step and
 * clock; for a frame they call ApplyDue, then Step, and afterwards read the preference store, the
 * host's callbacks or the engine's input, screen and time. Callbacks capture locals of the test,
 * while the session and the static TouchInput events live longer, so a test removes them before it
 * returns.
 */
#include "desktop/session/EventScript.h"

#include "desktop/session/Session.h"
#include "platform/engine/Engine.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "platform/touch/TouchInput.h"
#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

// Catches std::runtime_error and nothing else, so an exception of another type escapes and fails
// the test. That way the callers check the type of the error as well as its text.
std::string ErrorOf(const std::string& json) {
    try {
        EventScript::Parse(json, "ev.json");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // A value that matches none of the expected messages and does not start with the file name, so
    // a script that is wrongly accepted fails the comparison.
    return "(no error)";
}

TEST(EventScriptTest, BadEntriesNameTheFileTheIndexAndTheReason) {
    struct Case {
        const char* json;
        // A fragment searched for anywhere in the message. Some rows include the "ev.json: "
        // prefix and so pin the file name too; the others pin the index and the reason.
        const char* error;
    };
    // The index in a message is the entry's place in the array, counted from 0: in the "jump" row
    // the first entry is valid and the second is reported as event 1.
    const Case cases[] = {
        {R"({"frame": 0})", "ev.json: an events file is a JSON array"},
        {R"([1])", "ev.json: event 0: must be an object"},
        // Too large for a double: the parser throws another kind of error than for bad syntax.
        {R"([{"frame": 0, "type": "clock", "shift": 1e400}])",
         "ev.json: number overflow parsing '1e400'"},
        {R"([{"type": "visibility", "visible": true}])", "ev.json: event 0: missing \"frame\""},
        {R"([{"frame": -1, "type": "clock", "shift": 1}])",
         "event 0: \"frame\" must be an integer"},
        {R"([{"frame": 1.5, "type": "clock", "shift": 1}])",
         "event 0: \"frame\" must be an integer"},
        {R"([{"frame": 0}])", "event 0: missing \"type\""},
        {R"([{"frame": 0, "type": "clock", "shift": 1}, {"frame": 0, "type": "jump"}])",
         "ev.json: event 1: unknown type \"jump\""},
        {R"([{"frame": 0, "type": "visibility", "visible": true, "colour": 1}])",
         "event 0: unknown key \"colour\""},
        {R"([{"frame": 0, "type": "visibility", "visible": 1}])",
         "event 0: \"visible\" must be true or false"},
        {R"([{"frame": 0, "type": "preference", "value": "1"}])", "event 0: missing \"key\""},
        {R"([{"frame": 0, "type": "preference", "key": "FPS_key", "value": "1", "kind": "int"}])",
         "event 0: \"value\" must be an integer"},
        {R"([{"frame": 0, "type": "preference", "key": "FPS_key", "value": 1.5}])",
         "event 0: \"value\" must be a string, true or false, or an integer"},
        {R"([{"frame": 0, "type": "preference", "key": "FPS_key", "value": 1, "kind": "long"}])",
         "event 0: unknown kind \"long\""},
        {R"([{"frame": 0, "type": "preference", "key": "FPS_key", "kind": "string"}])",
         "event 0: \"kind\" needs a \"value\""},
        {R"([{"frame": 0, "type": "custom", "data": "x"}])", "event 0: missing \"name\""},
        {R"([{"frame": 0, "type": "size", "width": 0, "height": 10}])",
         "event 0: \"width\" must be an integer from 1 to 16384"},
        {R"([{"frame": 0, "type": "screen", "width": 9, "height": 9, "orientation": "Sideways"}])",
         "event 0: unknown orientation \"Sideways\""},
        {R"([{"frame": 0, "type": "tap", "x": 1}])", "event 0: missing \"y\""},
        {R"([{"frame": 0, "type": "finger-down", "x": 1}])", "event 0: give both \"x\" and \"y\""},
        {R"([{"frame": 0, "type": "key", "code": 27}])", "event 0: give either \"down\""},
        {R"([{"frame": 0, "type": "key", "code": 27, "down": false}])",
         "event 0: \"down\" must be true"},
        {R"([{"frame": 0, "type": "gyro", "x": 1, "y": 2}])", "event 0: missing \"z\""},
        {R"([{"frame": 0, "type": "clock", "shift": "1h"}])",
         "event 0: \"shift\" must be a number"},
        // Fingers are checked in frame order, not file order.
        {R"([{"frame": 5, "type": "finger-down"}, {"frame": 2, "type": "finger-up"}])",
         "ev.json: event 1: finger 0 is not down"},
        {R"([{"frame": 0, "type": "finger-down", "id": 3}, {"frame": 1, "type": "finger-down",
            "id": 3}])",
         "ev.json: event 1: finger 3 is already down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The message after << is evaluated when the check fails, so a good case is parsed once
        // and a failing one shows what was really thrown.
        EXPECT_NE(ErrorOf(c.json).find(c.error), std::string::npos) << ErrorOf(c.json);
    }
}

TEST(EventScriptTest, EveryTruncatedPrefixOfAGoodFileIsAClearError) {
    // The two raw strings are joined into one text. Its last character is the bracket that closes
    // the array, which is why no shorter prefix can be valid JSON.
    const std::string good =
        R"([{"frame": 0, "type": "preference", "key": "ColorGradient_key", "value": "12"},)"
        R"( {"frame": 3, "type": "tap", "x": 10.5, "y": 20}])";
    EXPECT_EQ(EventScript::Parse(good, "ev.json").size(), 2u);
    // Runs from the empty text (n = 0) to the text that lacks just the closing bracket (n = size -
    // 1).
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string error = ErrorOf(good.substr(0, n));
        // rfind with position 0 can match at the very start and nowhere else, so 0 means "begins
        // with" here. The wording after the prefix is left open, as it differs with the place of
        // the cut.
        EXPECT_EQ(error.rfind("ev.json: ", 0), 0u) << error;
    }
}

TEST(EventScriptTest, AFileThatCannotBeReadWithinItsBoundIsAnErrorNamingIt) {
    // Read whole, so a device, a FIFO or a huge file must never be opened for reading.
    const test::PreferenceTestDir dir;
    const auto fifo = dir.path() / "fifo";
    // Opening a FIFO for reading blocks until a writer comes, so a loader that opened before it
    // looked at the file type would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = dir.path() / "huge.json";
    std::ofstream(huge).close();
    // One byte over the bound is the smallest size that must be refused.
    std::filesystem::resize_file(huge, EventScript::kMaxFileBytes + 1); // sparse: no disk
    struct Case {
        std::filesystem::path file;
        std::string reason;
    };
    const Case cases[] = {
        {dir.path() / "none.json", "cannot open it"},
        {dir.path(), "it is a directory, not a regular file"},
        {fifo, "it is a FIFO, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {huge, "it holds more than 4 MiB, the bound for this file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            EventScript::Load(c.file);
            // ADD_FAILURE records the failure without leaving the test, so the remaining files are
            // still tried.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The whole expected text has to stand at the start of the message: path first, then
            // the fixed wording, then the reason.
            EXPECT_EQ(std::string(e.what()).rfind(c.file.string() +
                                                      ": cannot read the events file: " + c.reason,
                                                  0),
                      0u)
                << e.what();
        }
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(dir.path() / "ok.json") << R"([{"frame": 0, "type": "visibility",
        "visible": false}])";
    EXPECT_EQ(EventScript::Load(dir.path() / "ok.json").size(), 1u);
}

TEST(EventScriptTest, MoreFingersDownAtOnceThanAScreenReportsAreRefused) {
    // Touches are matched one by one each frame; a script of thousands of fingers down at
    // once would cost the square of their number.
    const auto fingers = [](std::size_t n, bool liftBetween) {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) {
            // The std::string is needed for the sum to compile, since two character pointers
            // cannot be added.
            text += (i ? ", " : "") + std::string(R"({"frame": 0, "type": "finger-down", "id": )") +
                    std::to_string(liftBetween ? 0 : i) + "}";
            if (liftBetween)
                text += R"(, {"frame": 0, "type": "finger-up"})";
        }
        return text + "]";
    };
    EXPECT_NO_THROW(EventScript::Parse(fingers(EventScript::kMaxFingersDown, false), "f"));
    // A thousand is far over the bound and still accepted, because the bound is on fingers down
    // together, not on events. It also needs events of one frame to keep their file order:
    // otherwise a second "down" for finger 0 could come before its "up".
    EXPECT_NO_THROW(EventScript::Parse(fingers(1000, true), "f")); // one at a time, many times
    try {
        EventScript::Parse(fingers(EventScript::kMaxFingersDown + 1, false), "f");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // Ids 0 to 31 fill the bound of 32. The next event has index 32 and is the one reported.
        EXPECT_EQ(std::string(e.what()),
                  "f: event 32: more than 32 fingers down at once, the most a touch screen "
                  "reports");
    }
}

// A scene of one camera, so a frame runs fast and nothing else reacts to the events.
class EventScriptRun : public ::testing::Test {
protected:
    // Options() runs while the members are being initialised and writes the scene file that the
    // session then loads.
    EventScriptRun() : session_(Options()) {}

    SessionOptions Options() {
        std::ofstream(dir_.path() / "scene.json")
            << R"({"objects": [{"name": "CAM", "components": [{"type": "Camera"}]}]})";
        SessionOptions o;
        o.scene = dir_.path() / "scene.json";
        // The clock test counts on this step: a frame moves the time on by 0.1 s, which is
        // 1'000'000 ticks.
        o.fixedStep = 0.1f;
        o.clock = ParseDateTime("2025-01-01T12:00:00");
        o.decodeTextures = false;
        // Taller than wide, so the screen starts in portrait, and its middle, where a finger
        // without a position lands, is (500, 1000).
        o.size = {1000, 2000};
        return o;
    }

    // Runs frames [from, to) of the script.
    void Run(EventScript& script, std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i < to; ++i) {
            // Applied before the step, so the events of frame i already show in the state left by
            // step i.
            script.ApplyDue(i, session_);
            session_.Step(0.1);
        }
    }

    // Must stay declared before session_: members are initialised in declaration order, and
    // Options() writes into this directory to build the session.
    test::PreferenceTestDir dir_;
    Session session_;
};

TEST_F(EventScriptRun, PreferenceEventsWriteTheStoreInOrderAndReportEachKey) {
    // The entry for frame 0 stands fifth in the file but has to be applied first. An entry with no
    // value, like the last one, removes its key.
    auto script = EventScript::Parse(R"([
        {"frame": 1, "type": "preference", "key": "FPS_key", "value": "30"},
        {"frame": 1, "type": "preference", "key": "FPS_key", "value": "20"},
        {"frame": 1, "type": "preference", "key": "CameraMove_key", "value": true},
        {"frame": 1, "type": "preference", "key": "BackgroundColor_key", "value": -16777182},
        {"frame": 0, "type": "preference", "key": "Gone_key", "value": 7, "kind": "int"},
        {"frame": 2, "type": "preference", "key": "Gone_key"}])",
                                     "ev.json");
    std::vector<std::string> changed;
    session_.host().onPreferenceChanged.Add(
        this, "record", [&](const std::string& key) { changed.push_back(key); });
    PreferenceStore& store = session_.host().preferences();

    Run(script, 0, 1);
    EXPECT_EQ(store.GetInt("Gone_key", 0), 7);
    // The default comes back because the frame 1 entries have not been applied yet.
    EXPECT_EQ(store.GetString("FPS_key", "none"), "none");
    Run(script, 1, 2);
    // Both writes belong to frame 1, so the later one in the file wins.
    EXPECT_EQ(store.GetString("FPS_key", ""), "20");
    EXPECT_TRUE(store.GetBool("CameraMove_key", false));
    EXPECT_EQ(store.GetInt("BackgroundColor_key", 0), -16777182);
    Run(script, 2, 3);
    EXPECT_EQ(store.Snapshot().count("Gone_key"), 0u);
    // No edit may be left open by the script. The cast to a reference throws if the session uses
    // another kind of store.
    EXPECT_FALSE(dynamic_cast<MemoryPreferenceStore&>(store).editing());

    // One report for an event, not for a distinct key: FPS_key appears twice, and removing
    // Gone_key is reported like writing it.
    const std::vector<std::string> expected{
        "Gone_key", "FPS_key", "FPS_key", "CameraMove_key", "BackgroundColor_key", "Gone_key"};
    EXPECT_EQ(changed, expected);
    session_.host().onPreferenceChanged.RemoveAll(this);
}

TEST_F(EventScriptRun, HostEventsArriveInTheirFrame) {
    auto script = EventScript::Parse(R"([
        {"frame": 0, "type": "custom", "name": "reset"},
        {"frame": 1, "type": "visibility", "visible": false},
        {"frame": 1, "type": "size", "width": 800, "height": 600},
        {"frame": 2, "type": "custom", "name": "theme", "data": "7"}])",
                                     "ev.json");
    std::vector<std::string> seen;
    WallpaperHost& host = session_.host();
    host.onCustomEventReceived.Add(this, "c", [&](const std::string& n, const std::string& d) {
        // Script frames start at 0, while the engine's count is already 1 when the first of them
        // is delivered. An event for frame 2 is therefore recorded with 3.
        seen.push_back(std::to_string(session_.engine().frameCount()) + " custom " + n + "/" + d);
    });
    host.onVisibilityChanged.Add(this, "v", [&](bool v) {
        seen.push_back(std::to_string(session_.engine().frameCount()) + " visible " +
                       (v ? "yes" : "no"));
    });
    host.onDesiredSizeChanged.Add(this, "s", [&](int w, int h) {
        seen.push_back(std::to_string(session_.engine().frameCount()) + " size " +
                       std::to_string(w) + "x" + std::to_string(h));
    });
    // Goes one frame past the last event, so a late or repeated delivery would show up in the
    // list.
    Run(script, 0, 4);
    // A custom event without data arrives with an empty string, hence "reset/". The two events of
    // frame 1 keep their file order.
    const std::vector<std::string> expected{"1 custom reset/", "2 visible no", "2 size 800x600",
                                            "3 custom theme/7"};
    EXPECT_EQ(seen, expected);
    host.onCustomEventReceived.RemoveAll(this);
    host.onVisibilityChanged.RemoveAll(this);
    host.onDesiredSizeChanged.RemoveAll(this);
}

TEST_F(EventScriptRun, ATapIsOnePressAndOneFingerThatLiftsTheNextFrame) {
    auto script = EventScript::Parse(R"([{"frame": 1, "type": "tap", "x": 40, "y": 50}])", "t");
    int downs = 0, ups = 0;
    TouchInput::OnFingerDown.Add(this, "d", [&](const Finger& f) {
        ++downs;
        EXPECT_EQ(f.screenPosition, glm::vec2(40, 50));
    });
    TouchInput::OnFingerUp.Add(this, "u", [&](const Finger&) { ++ups; });
    const Input& input = session_.engine().input();

    Run(script, 0, 1);
    EXPECT_FALSE(input.GetMouseButtonDown(0));
    Run(script, 1, 2);
    // The tap is seen twice over in its frame: as mouse button 0 and as one finger.
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_TRUE(input.GetMouseButton(0));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 0);
    // Two frames, 2 and 3. The lift comes in the first, and the count still being 1 after the
    // second shows that it is not repeated.
    Run(script, 2, 4);
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    TouchInput::OnFingerDown.RemoveAll(this);
    TouchInput::OnFingerUp.RemoveAll(this);
}

TEST_F(EventScriptRun, FingersStayDownUntilLiftedWhereTheyAre) {
    // Finger 2 goes down first and the finger with no id, which is finger 0, second. GetTouch
    // takes a position in that order, not an id, so GetTouch(0) is finger 2.
    auto script = EventScript::Parse(R"([
        {"frame": 0, "type": "finger-down", "id": 2, "x": 5, "y": 6},
        {"frame": 0, "type": "finger-down"},
        {"frame": 3, "type": "finger-up", "id": 2},
        {"frame": 3, "type": "finger-up", "x": 1, "y": 1}])",
                                     "f");
    const Input& input = session_.engine().input();
    Run(script, 0, 1);
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(1).position, glm::vec2(500, 1000)); // the middle of the screen
    Run(script, 1, 3);
    ASSERT_EQ(input.touchCount(), 2);
    // Frames 1 and 2 hold no events: a finger stays down without being mentioned again, and its
    // phase moves from Began to Stationary.
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
    Run(script, 3, 4);
    // Lifted fingers are still listed in the frame they lift, with phase Ended, and are gone one
    // frame later.
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    // Finger 2 is lifted without a position and keeps the one it went down at; the other gives a
    // position of its own and ends there.
    EXPECT_EQ(input.GetTouch(0).position, glm::vec2(5, 6));
    EXPECT_EQ(input.GetTouch(1).position, glm::vec2(1, 1));
    Run(script, 4, 5);
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(EventScriptRun, KeysArePressedOrHeldUntilReleased) {
    auto script = EventScript::Parse(R"([
        {"frame": 0, "type": "key", "code": 27, "down": true},
        {"frame": 1, "type": "key", "code": 319, "held": true},
        {"frame": 3, "type": "key", "code": 319, "held": false}])",
                                     "k");
    const Input& input = session_.engine().input();
    Run(script, 0, 1);
    EXPECT_TRUE(input.GetKeyDown(27));
    // "down" is a press lasting one frame and does not count as holding the key. "held" is what
    // GetKey reports, until an entry sets it to false.
    EXPECT_FALSE(input.GetKey(27));
    Run(script, 1, 3);
    EXPECT_FALSE(input.GetKeyDown(27));
    EXPECT_TRUE(input.GetKey(319));
    Run(script, 3, 4);
    EXPECT_FALSE(input.GetKey(319));
}

TEST_F(EventScriptRun, SensorsScreenAndClockChangeAtTheirFrame) {
    auto script = EventScript::Parse(R"([
        {"frame": 0, "type": "gyro", "x": 0.5, "y": -1, "z": 2},
        {"frame": 0, "type": "accel", "x": 0, "y": 0, "z": -1},
        {"frame": 1, "type": "screen", "width": 2000, "height": 1000},
        {"frame": 2, "type": "screen", "width": 2000, "height": 1000,
         "orientation": "LandscapeRight"},
        {"frame": 2, "type": "clock", "shift": -3600.5}])",
                                     "s");
    Engine& engine = session_.engine();
    Run(script, 0, 1);
    EXPECT_EQ(engine.input().gyro().rotationRateUnbiased, glm::vec3(0.5f, -1, 2));
    EXPECT_EQ(engine.input().acceleration(), glm::vec3(0, 0, -1));
    EXPECT_EQ(engine.screen().orientation, DeviceOrientation::Portrait);
    Run(script, 1, 2);
    EXPECT_EQ(engine.screen().width, 2000);
    // The event names no orientation, so it follows from the size: 2000 by 1000 is wider than tall
    // and gives LandscapeLeft. The next screen event has the same size and names LandscapeRight,
    // which then takes precedence.
    EXPECT_EQ(engine.screen().orientation, DeviceOrientation::LandscapeLeft);
    // Read after frame 1, so exactly one step and the shift lie between the two readings.
    const DateTime before = engine.time().Now();
    Run(script, 2, 3);
    EXPECT_EQ(engine.screen().orientation, DeviceOrientation::LandscapeRight);
    // One step of 0.1 s forward, the shift back.
    EXPECT_EQ((engine.time().Now() - before).ticks, 1'000'000 - 36'005'000'000);
}

} // namespace
} // namespace wp
