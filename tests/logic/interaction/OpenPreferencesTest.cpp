// The tap detector on the scene manager's object, with taps injected as mouse presses and
// touches. A step of 1/64 s keeps every pause exact: 16 frames are 0.25 s.
#include "interaction/OpenPreferences.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/WallpaperHost.h"
#include "scene/Manager.h"
#include "settings/AndroidPreferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wp {
namespace {

// Injects presses and checks how they become settings requests at the host. A tap raises
// _currentTaps and stamps _lastTapTime; enough taps with short pauses clear both and send a
// request. Manager::SetLongClick selects the mode: two taps at most 0.25 s apart, or three at most
// 0.75 s apart. The detector and the manager must exist before the preferences, whose load goes
// through the manager. The idle second at the end moves the clock well past 0, so a stamped time
// differs from a cleared one.
class OpenPreferencesTest : public ::testing::Test {
protected:
    OpenPreferencesTest() {
        engine.time().SetFixedStep(1.0f / 64.0f);
        SceneObject* m = engine.scene().CreateObject("manager");
        taps = m->AddComponent<OpenPreferences>();
        manager = m->AddComponent<Manager>();
        // Its load sets the quick double tap through the manager.
        prefs = engine.scene().CreateObject("prefs")->AddComponent<AndroidPreferences>();
        Run(64); // a second of nothing
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0);
    }
    // Press and release fall into the same frame, so a tap costs exactly one step.
    void MouseTap() {
        engine.input().MouseDown(0, {10, 10});
        engine.input().MouseUp(0, {10, 10});
        engine.Step(0);
    }
    // Taps with pauses of the given number of frames between them.
    void Taps(const std::vector<int>& pauses) {
        MouseTap();
        for (int pause : pauses) {
            // The tap itself takes a frame, so one frame less of idling puts the presses exactly
            // the given number apart: a pause of 13 is 13/64 s, about 0.2 s.
            Run(pause - 1);
            MouseTap();
        }
    }
    const std::vector<std::string>& requests() { return engine.host().settingsRequests(); }

    Engine engine;
    OpenPreferences* taps = nullptr;
    Manager* manager = nullptr;
    AndroidPreferences* prefs = nullptr;
};

TEST_F(OpenPreferencesTest, OpensOnTapsCloseEnoughTogether) {
    struct Case {
        const char* name;
        bool longMode;
        std::vector<int> pauses; // frames between taps
        std::size_t opened;
        int countAfter;
    };
    // The limits are inclusive: 16 frames are exactly 0.25 s and still pair, while 17 do not; in
    // long mode the edge lies between 48 and 49. A tap that comes too late is not lost but becomes
    // the first of a new series, hence a count of 1. Four quick taps go 1, open, 1, open.
    const Case cases[] = {
        {"0.2 s apart", false, {13}, 1, 0},
        {"0.3 s apart: the second starts a new pair", false, {19}, 0, 1},
        {"0.3 s, then 0.2 s", false, {19, 13}, 1, 0},
        {"pause exactly the limit keeps the count", false, {16}, 1, 0},
        {"one frame longer resets", false, {17}, 0, 1},
        {"four quick taps open twice", false, {5, 5, 5}, 2, 0},
        {"long mode: two taps are not enough", true, {40}, 0, 2},
        {"long mode: three taps within 0.75 s each", true, {40, 48}, 1, 0},
        {"long mode: a pause over 0.75 s", true, {40, 49}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->SetLongClick(c.longMode);
        // Requests pile up over the engine's life, so each case compares the growth and not the
        // total.
        const std::size_t before = requests().size();
        Taps(c.pauses);
        EXPECT_EQ(requests().size() - before, c.opened);
        EXPECT_EQ(taps->_currentTaps, c.countAfter);
        Run(64); // lets the count lapse before the next case
        EXPECT_EQ(taps->_currentTaps, 0);
    }
}

// Counting each source separately would reach two and open the settings on a single press.
TEST_F(OpenPreferencesTest, MouseAndTouchInOneFrameAreOneTap) {
    engine.input().MouseDown(0, {1, 1});
    engine.input().TouchDown(3, {1, 1});
    engine.Step(0);
    EXPECT_EQ(taps->_currentTaps, 1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(OpenPreferencesTest, OnlyTheFirstTouchInTheListCounts) {
    engine.input().TouchDown(1, {1, 1});
    engine.Step(0);
    EXPECT_EQ(taps->_currentTaps, 1);
    engine.input().TouchDown(2, {5, 5}); // lands while the first is held
    Run(3);
    EXPECT_EQ(taps->_currentTaps, 1);
    EXPECT_TRUE(requests().empty());
    engine.input().TouchUp(1, {1, 1});
    engine.input().TouchUp(2, {5, 5});
    Run(2);
    // Both earlier fingers are gone, so this touch is first in the list again. It comes 6 frames
    // after the first tap, inside the limit of 16, and completes the pair.
    engine.input().TouchDown(4, {1, 1});
    engine.Step(0);
    EXPECT_EQ(requests().size(), 1u);
}

// The 100 frames are over 1.5 s, which would normally clear the count, and the second tap would
// normally change it. A count still at 1 shows that neither step runs in a preview.
TEST_F(OpenPreferencesTest, PreviewFreezesTheCountUnlessAllowed) {
    MouseTap();
    engine.host().SetPreview(true);
    Run(100);
    MouseTap();
    EXPECT_EQ(taps->_currentTaps, 1); // neither counted nor reset
    EXPECT_TRUE(requests().empty());

    taps->_disableInPreview = false;
    // The host is still in preview, but the detector runs again. The old tap has to lapse first,
    // so that the two new ones make exactly one request.
    Run(64);
    Taps({5});
    EXPECT_EQ(requests().size(), 1u);
}

// The preference holds back just the request. The completed pair still clears the count and the
// time, so no half-finished series is left behind.
TEST_F(OpenPreferencesTest, WithOpenSettingsOffTapsStillCountButNothingOpens) {
    prefs->openSettings = false;
    Taps({5});
    EXPECT_EQ(taps->_currentTaps, 0);
    EXPECT_EQ(taps->_lastTapTime, 0.0f);
    EXPECT_TRUE(requests().empty());
}

TEST_F(OpenPreferencesTest, DoActionAsksTheHostForTheDefaultOrNamedScreen) {
    taps->DoAction();
    // The name is read at each call, so a change applies to the very next request.
    taps->_settingsActivityClassName = "org.example.wallpaper.Settings";
    taps->DoAction();
    EXPECT_EQ(requests(), (std::vector<std::string>{"", "org.example.wallpaper.Settings"}));
}

TEST_F(OpenPreferencesTest, ResetTimerClearsTheCount) {
    MouseTap();
    EXPECT_GT(taps->_lastTapTime, 0.0f);
    taps->ResetTimer();
    EXPECT_EQ(taps->_currentTaps, 0);
    EXPECT_EQ(taps->_lastTapTime, 0.0f);
}

} // namespace
} // namespace wp
