/*
 * Steps a RunLoop by hand on a clock that moves only when the test moves it, against a real
 * headless session and a fake surface, painter and service. Each Step reads the fakes' current
 * answers, may run a frame, and returns what to wait for; tests change the answers between steps,
 * then compare the counters, the engine's frame count and the returned wait. The load-problem test
 * at the end builds its own session and loop, since it needs a broken preference file.
 */
#include "desktop/loop/RunLoop.h"

#include "desktop/loop/FakeSurface.h"
#include "desktop/session/Session.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceTestDir.h"
#include "render/RenderSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

using namespace std::chrono_literals;
using Clock = LoopClock;
using test::FakePainter;
using test::FakeSurface;

// A pause, a frame-rate limit and wake sources, as the control socket and battery give them.
class FakeService : public LoopService {
public:
    bool pause = false;
    int limitFps = 0; // 0: no limit
    int polls = 0;
    int sleeps = 0;
    int framesRan = 0;

    void Poll() override { ++polls; }
    bool pausesFrames() const override { return pause; }
    // The limit replaces the rate instead of capping it: with limitFps 15, a target of 60 becomes
    // 15, and so would a target of 10.
    int LimitFrameRate(int fps) const override { return limitFps > 0 ? limitFps : fps; }
    void FrameRan() override { ++framesRan; }
    void Sleeping() override { ++sleeps; }
    // 42 is not opened here; the tests only compare it. The deadline is one hour after the clock's
    // epoch and merely tightens a wait: a hold of 250 ms stays, while no deadline or
    // time_point::max() becomes the hour.
    void AddWakeSources(LoopWait& wait) const override {
        wait.readFds.push_back(42);
        const Clock::time_point due = Clock::time_point{} + 1h;
        wait.until = wait.until ? std::min(*wait.until, due) : due;
    }
};

SessionOptions Headless() {
    SessionOptions options;
    options.size = {300, 500};
    options.seed = 7;
    options.clock = ParseDateTime("2025-01-01T12:00:00");
    options.decodeTextures = false;
    return options;
}

class RunLoopTest : public ::testing::Test {
protected:
    RunLoopTest() {
        session_.host().onVisibilityChanged.Add(
            this, "test", [this](bool visible) { heardVisible_.push_back(visible); });
        loop_.AddService(service_);
    }
    // heardVisible_ is destroyed before session_, so the handler has to go first; otherwise a late
    // event would write to a dead vector.
    ~RunLoopTest() override { session_.host().onVisibilityChanged.RemoveAll(this); }

    std::int64_t frames() { return session_.engine().frameCount(); }

    // Steps as a native driver does: a wait moves the clock to its end (or by a millisecond
    // when it has none), for as long as given.
    void DriveFor(Clock::duration duration) {
        const Clock::time_point end = now_ + duration;
        while (now_ < end) {
            const LoopWait& wait = loop_.Step();
            if (wait.what == LoopWait::Until::Done)
                return;
            // A frame takes no time on the fake clock, so without this step the loop might not
            // reach its end.
            if (wait.what == LoopWait::Until::Now)
                now_ += 2ms; // the frame's work
            else
                now_ = wait.until ? std::max(now_, *wait.until) : now_ + 1ms;
        }
    }

    // Ten seconds in, so the service's deadline at one hour lies ahead; the tests here move the
    // clock by about a minute at most.
    Clock::time_point now_{Clock::time_point{} + 10s};
    Session session_{Headless()};
    FakeSurface surface_;
    FakePainter painter_;
    FakeService service_;
    // Declared after the objects it refers to, so it is built after them and destroyed before
    // them. The lambda reads now_ on every call, so a test moves the loop's time by assigning it.
    RunLoop loop_{surface_, session_, painter_, [this] { return now_; }};
    std::vector<bool> heardVisible_;
};

TEST_F(RunLoopTest, AFrameSimulatesDrawsAndPresentsOnce) {
    const LoopWait& wait = loop_.Step();
    EXPECT_EQ(wait.what, LoopWait::Until::Now);
    EXPECT_EQ(frames(), 1);
    EXPECT_EQ(surface_.sensorReads, 1);
    EXPECT_EQ(painter_.rendered, 1);
    EXPECT_EQ(painter_.finishedDrawn, 1);
    EXPECT_EQ(surface_.presents, 1);
    EXPECT_EQ(service_.framesRan, 1);
    EXPECT_EQ(painter_.lastSizePx, glm::ivec2(300, 500));
}

TEST_F(RunLoopTest, NothingIsSimulatedOrDrawnWhileHiddenOrPaused) {
    struct Case {
        const char* name;
        bool seen;
        bool paused;
    };
    // A pause counts as hidden to the wallpaper: in the second case the surface stays seen, yet
    // the same single false is expected.
    const Case cases[] = {
        {"hidden", false, false},
        {"paused", true, true},
        {"hidden and paused", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveFor(100ms);
        const std::int64_t before = frames();
        const int presents = surface_.presents;
        const int sleeps = service_.sleeps;
        // The case before ended with a true, which would otherwise show up in this one's list.
        heardVisible_.clear();

        surface_.seen = c.seen;
        service_.pause = c.paused;
        for (int i = 0; i < 5; ++i) {
            const LoopWait& wait = loop_.Step();
            // The sleep waits for news, woken by what the services name.
            EXPECT_EQ(wait.what, LoopWait::Until::News);
            EXPECT_EQ(wait.readFds, std::vector<int>{42});
            EXPECT_EQ(wait.until, Clock::time_point{} + 1h);
            // Five seconds pass in all, yet the step after being shown must run one frame, not
            // make up for the missed ones.
            now_ += 1s;
        }
        EXPECT_EQ(frames(), before);
        EXPECT_EQ(surface_.presents, presents);
        EXPECT_EQ(service_.sleeps, sleeps + 5);
        // The wallpaper heard it once, without a frame to carry the event.
        EXPECT_EQ(heardVisible_, std::vector<bool>{false});

        surface_.seen = true;
        service_.pause = false;
        EXPECT_EQ(loop_.Step().what, LoopWait::Until::Now);
        EXPECT_EQ(frames(), before + 1);
        EXPECT_EQ(heardVisible_, (std::vector<bool>{false, true}));
    }
}

TEST_F(RunLoopTest, FramesFollowTheTargetRateAndTheServicesLimit) {
    struct Case {
        const char* name;
        int engineFps;
        int limitFps;
        int expected;
    };
    const Case cases[] = {
        {"60", 60, 0, 60},
        {"30", 30, 0, 30},
        {"24", 24, 0, 24},
        {"no target: the pacer's default", 0, 0, FramePacer::kDefaultFrameRate},
        {"the battery's limit", 60, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_.engine().SetTargetFrameRate(c.engineFps);
        service_.limitFps = c.limitFps;
        DriveFor(1s); // settle on the rate
        const std::int64_t before = frames();
        DriveFor(10s);
        EXPECT_NEAR(static_cast<double>(frames() - before) / 10.0, c.expected, 0.2);
    }
}

TEST_F(RunLoopTest, ADisplayThatStepsTheLoopEveryRefreshGetsTheTargetRate) {
    struct Case {
        const char* name;
        int engineFps;
        double expected;
    };
    // A 60 Hz display whose calls come early or late by up to 0.4 ms, as a browser's
    // animation frames do: a frame due a hair after a call runs at the next one, and the
    // schedule settles behind the calls instead of skipping every other one.
    const Case cases[] = {
        {"60 on 60 Hz", 60, 60},
        {"30 on 60 Hz", 30, 30},
        {"24 on 60 Hz", 24, 24},
        {"above the display's rate: every refresh", 90, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_.engine().SetTargetFrameRate(c.engineFps);
        const Clock::time_point start = now_;
        std::int64_t before = 0;
        // Eleven seconds of refreshes: the first 60 settle the schedule and the other 600 are
        // measured, hence the division by ten.
        for (int refresh = 0; refresh < 11 * 60; ++refresh) {
            if (refresh == 60)
                before = frames(); // settled
            // The remainder runs over 0 to 8 in a fixed order, giving -400 to +400 microseconds:
            // refresh 0 is 400 early, while refresh 1 gives 7919 % 9 = 8 and is 400 late.
            const auto jitter = std::chrono::microseconds((refresh * 7919 % 9 - 4) * 100);
            now_ = start + refresh * std::chrono::microseconds(16'667) + jitter;
            loop_.Step();
        }
        EXPECT_NEAR(static_cast<double>(frames() - before) / 10.0, c.expected, 0.5);
        // The next case's first call comes 0.4 ms before its start; without this gap the clock
        // would run backwards.
        now_ += 1s;
    }
}

TEST_F(RunLoopTest, AFrameTheDisplayHoldsWaitsForIt) {
    loop_.Step();
    const std::int64_t before = frames();
    // The earlier of the display's and the service's deadlines wins, and 250 ms from now comes
    // before the hour.
    surface_.heldUntil = now_ + 250ms;
    const LoopWait& held = loop_.Step();
    EXPECT_EQ(held.what, LoopWait::Until::Frame);
    EXPECT_EQ(held.until, now_ + 250ms);
    // No limit from the display: the wait ends when a service must be polled again.
    surface_.heldUntil = Clock::time_point::max();
    EXPECT_EQ(loop_.Step().until, Clock::time_point{} + 1h);
    EXPECT_EQ(frames(), before);

    surface_.heldUntil.reset(); // the frame callback came
    now_ += 20ms;
    EXPECT_EQ(loop_.Step().what, LoopWait::Until::Now);
    EXPECT_EQ(frames(), before + 1);
}

TEST_F(RunLoopTest, ANewSizeReachesTheSessionAndTheDrawing) {
    loop_.Step();
    std::vector<glm::ivec2> heard;
    session_.host().onDesiredSizeChanged.Add(this, "test",
                                             [&heard](int w, int h) { heard.push_back({w, h}); });
    surface_.resizeTo = glm::ivec2(800, 600);
    DriveFor(100ms);
    // The handler refers to the local list, while the session lives on after this body, so it is
    // removed before the list goes.
    session_.host().onDesiredSizeChanged.RemoveAll(this);
    EXPECT_EQ(heard, std::vector<glm::ivec2>{glm::ivec2(800, 600)});
    EXPECT_EQ(painter_.lastSizePx, glm::ivec2(800, 600));
}

TEST_F(RunLoopTest, TheSurfaceEndingTheLoopEndsIt) {
    loop_.Step();
    // The surface reports this while the loop takes its news, and that same pass must end without
    // a frame.
    surface_.quit = true;
    const std::int64_t before = frames();
    EXPECT_EQ(loop_.Step().what, LoopWait::Until::Done);
    EXPECT_TRUE(loop_.done());
    EXPECT_EQ(frames(), before);
}

TEST_F(RunLoopTest, SettingsOpenByNameAndAnUnknownNameIsAWarning) {
    struct Case {
        const char* name;
        std::string className;
        bool noWindow;
        std::string warning; // empty: it opens
    };
    // The last two cases fail differently: for an unknown page the surface returns false and the
    // loop words the warning, while for a missing window it throws and the exception's text is the
    // warning.
    const Case cases[] = {
        {"the whole screen", "", false, ""},
        {"a page", "ColorsPreferences", false, ""},
        {"no such page", "NoSuchPreferences", false,
         "no settings screen is named \"NoSuchPreferences\"; nothing opens"},
        {"no window for it", "", true, "cannot open the settings window: no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface_.opened.clear();
        surface_.noWindowForSettings = c.noWindow;
        session_.engine().log().Clear();
        // As the wallpaper's multi-tap asks for it.
        session_.host().onOpenSettings(c.className);
        EXPECT_EQ(surface_.opened.size(), c.warning.empty() ? 1u : 0u);
        std::vector<std::string> warnings;
        for (const LogLine& line : session_.engine().log().lines()) {
            if (line.level == LogLevel::Warning)
                warnings.push_back(line.text);
        }
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.warning});
    }
}

TEST_F(RunLoopTest, NoticesGatherOnTheSettingsScreen) {
    // An empty notice adds nothing, not even a line break, as the joined text below shows.
    loop_.AddNotice("");
    EXPECT_EQ(surface_.notice, "");
    loop_.AddNotice("first");
    loop_.AddNotice("second");
    EXPECT_EQ(surface_.notice, "first\nsecond");
}

TEST(RunLoopLoadProblemTest, AnUnreadablePreferenceFileIsSaidOnTheScreenAndNotified) {
    test::PreferenceTestDir dir;
    const std::filesystem::path path = dir.path() / "preferences.xml";
    // Cut off inside a tag, so it is not well-formed XML and loading must fail.
    test::WriteFileInPlace(path, "<map><string name=");
    SessionOptions options = Headless();
    options.prefs = path;
    options.prefsInMemory = false;
    Session session(options);
    FakeSurface surface;
    FakePainter painter;
    RunLoop loop(surface, session, painter);
    std::vector<std::string> notified;
    loop.ReportLoadProblem([&notified](const std::string& summary, const std::string& body) {
        notified = {summary, body};
    });
    // Checked first because the comparisons below build their expected text from it, and an empty
    // problem would make them prove little.
    ASSERT_FALSE(session.file()->loadProblem().empty());
    EXPECT_EQ(surface.notice,
              "The settings file could not be read: " + session.file()->loadProblem());
    EXPECT_EQ(notified, (std::vector<std::string>{
                            "Live wallpaper: the settings file could not be read",
                            session.file()->loadProblem()}));
}

} // namespace
} // namespace wp
