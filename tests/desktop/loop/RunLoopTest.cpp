#include "desktop/loop/RunLoop.h"

#include "desktop/session/Session.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceTestDir.h"
#include "render/RenderSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace wp {
namespace {

using namespace std::chrono_literals;
using Clock = LoopClock;

// A surface whose every answer the test sets, and that records what the loop asked of it.
class FakeSurface : public HostSurface {
public:
    bool seen = true;
    std::optional<Clock::time_point> heldUntil;
    glm::ivec2 sizePx{300, 500};
    std::optional<glm::ivec2> resizeTo; // news for the next pass
    bool quit = false;
    std::vector<std::string> knownPages{"", "ColorsPreferences"};

    int presents = 0;
    int sensorReads = 0;
    std::vector<std::string> opened;
    std::string notice;

    void TakeNews(SurfaceListener& listener) override {
        if (resizeTo) {
            sizePx = *resizeTo;
            resizeTo.reset();
            listener.Resized(sizePx);
        }
        if (quit)
            listener.Quit();
    }
    bool Seen(Clock::time_point, int) const override { return seen; }
    std::optional<Clock::time_point> FrameHeldUntil(Clock::time_point, int) const override {
        return heldUntil;
    }
    glm::ivec2 drawablePx() const override { return sizePx; }
    void ReadSensors(Input&, float) override { ++sensorReads; }
    void Present(Clock::time_point) override { ++presents; }
    bool OpenSettings(std::string_view className) override {
        for (const std::string& page : knownPages) {
            if (page == className) {
                opened.emplace_back(className);
                return true;
            }
        }
        return false;
    }
    bool settingsOpen() const override { return !opened.empty(); }
    void SetSettingsNotice(const std::string& text) override { notice = text; }
};

class FakePainter : public LoopPainter {
public:
    int rendered = 0;
    int finishedDrawn = 0;
    int finishedBlack = 0;
    glm::ivec2 lastSizePx{0, 0};

    void Render(Engine&, const Camera&, glm::ivec2 sizePx) override {
        ++rendered;
        lastSizePx = sizePx;
    }
    void DrawLabels(Engine&) override {}
    void Finish(bool drawn, glm::ivec2) override { ++(drawn ? finishedDrawn : finishedBlack); }
    void UseSettings(const RenderSettings&) override {}
};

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
    int LimitFrameRate(int fps) const override { return limitFps > 0 ? limitFps : fps; }
    void FrameRan() override { ++framesRan; }
    void Sleeping() override { ++sleeps; }
    void AddWakeSources(LoopWait& wait) const override {
        wait.readFds.push_back(42);
        wait.until = Clock::time_point{} + 1h;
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
            if (wait.what == LoopWait::Until::Now)
                now_ += 2ms; // the frame's work
            else
                now_ = wait.until ? std::max(now_, *wait.until) : now_ + 1ms;
        }
    }

    Clock::time_point now_{Clock::time_point{} + 10s};
    Session session_{Headless()};
    FakeSurface surface_;
    FakePainter painter_;
    FakeService service_;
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
        heardVisible_.clear();

        surface_.seen = c.seen;
        service_.pause = c.paused;
        for (int i = 0; i < 5; ++i) {
            const LoopWait& wait = loop_.Step();
            // The sleep waits for news, woken by what the services name.
            EXPECT_EQ(wait.what, LoopWait::Until::News);
            EXPECT_EQ(wait.readFds, std::vector<int>{42});
            EXPECT_EQ(wait.until, Clock::time_point{} + 1h);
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

TEST_F(RunLoopTest, AFrameTheDisplayHoldsWaitsForIt) {
    loop_.Step();
    const std::int64_t before = frames();
    surface_.heldUntil = now_ + 250ms;
    const LoopWait& held = loop_.Step();
    EXPECT_EQ(held.what, LoopWait::Until::Frame);
    EXPECT_EQ(held.until, now_ + 250ms);
    surface_.heldUntil = Clock::time_point::max();
    EXPECT_EQ(loop_.Step().until, std::nullopt); // no limit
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
    session_.host().onDesiredSizeChanged.RemoveAll(this);
    EXPECT_EQ(heard, std::vector<glm::ivec2>{glm::ivec2(800, 600)});
    EXPECT_EQ(painter_.lastSizePx, glm::ivec2(800, 600));
}

TEST_F(RunLoopTest, TheSurfaceEndingTheLoopEndsIt) {
    loop_.Step();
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
        bool opens;
    };
    const Case cases[] = {
        {"the whole screen", "", true},
        {"a page", "ColorsPreferences", true},
        {"no such page", "NoSuchPreferences", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface_.opened.clear();
        session_.engine().log().Clear();
        // As the wallpaper's multi-tap asks for it.
        session_.host().onOpenSettings(c.className);
        EXPECT_EQ(surface_.opened.size(), c.opens ? 1u : 0u);
        const auto& lines = session_.engine().log().lines();
        const bool warned = std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) {
            return line.text.find("no settings screen is named \"" + c.className + "\"") !=
                   std::string::npos;
        });
        EXPECT_EQ(warned, !c.opens);
    }
}

TEST_F(RunLoopTest, NoticesGatherOnTheSettingsScreen) {
    loop_.AddNotice("");
    EXPECT_EQ(surface_.notice, "");
    loop_.AddNotice("first");
    loop_.AddNotice("second");
    EXPECT_EQ(surface_.notice, "first\nsecond");
}

TEST(RunLoopLoadProblemTest, AnUnreadablePreferenceFileIsSaidOnTheScreenAndNotified) {
    test::PreferenceTestDir dir;
    const std::filesystem::path path = dir.path() / "preferences.xml";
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
    ASSERT_FALSE(session.file()->loadProblem().empty());
    EXPECT_EQ(surface.notice,
              "The settings file could not be read: " + session.file()->loadProblem());
    EXPECT_EQ(notified, (std::vector<std::string>{
                            "Live wallpaper: the settings file could not be read",
                            session.file()->loadProblem()}));
}

} // namespace
} // namespace wp
