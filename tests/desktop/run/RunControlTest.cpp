/*
 * Checks RunControl's text requests, its battery policy and its quality choice on a headless
 * Session whose settings come from a real file. Start writes that file and a fake power-supply
 * tree, builds the session, then builds the control with actions that record into, or read from,
 * the fixture's members. A test then sends a request through Handle and checks the reply, or
 * rewrites the power files and calls Poll. Setting changes are stored first, then posted, and take
 * effect on a session step. A test that calls Start again resets the control first and the session
 * second, because the control is built on the session's engine and file.
 */
#include "desktop/run/RunControl.h"
#include "render/AdaptiveQuality.h"
#include "render/FrameQuality.h"

#include "desktop/pacing/Pacer.h"
#include "desktop/session/Session.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceTestDir.h"
#include "prefs/PreferenceXml.h"
#include "settings/AndroidPreferences.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace wp {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A headless wallpaper on a preference file of its own, with a fake power-supply directory
// and the loop's actions recorded.
class RunControlTest : public ::testing::Test {
protected:
    // The stored settings and the command line's quality are fixed here. Fixture members that
    // decide which actions exist, such as fromShell_, have to be set before this call.
    void Start(const PreferenceMap& prefs = {},
               std::optional<QualityChoice> commandLine = std::nullopt) {
        prefsPath_ = dir_.path() / "preferences.xml";
        test::WriteFileInPlace(prefsPath_, WritePreferenceXml(prefs));
        // Written before the control exists, so each start begins on mains even when an earlier
        // case left the battery discharging.
        SetPower(false);
        SessionOptions options;
        options.prefs = prefsPath_;
        // The tests read the file back, watch it being replaced and let another writer change it,
        // so a store kept in memory would not do.
        options.prefsInMemory = false;
        options.fixedStep = 1.0f / 60.0f;
        options.clock = ParseDateTime("2025-01-01T12:00:00");
        options.decodeTextures = false;
        session_ = std::make_unique<Session>(options);
        session_->Step(0);

        RunControlActions actions;
        // The actions capture the fixture and read its members when called, so a test can flip
        // settingsOpen_ or visible_ after Start and the control sees the new value at its next
        // question.
        actions.openSettings = [this] { ++settingsOpened_; };
        actions.settingsOpen = [this] { return settingsOpen_; };
        actions.visible = [this] { return visible_; };
        actions.stop = [this] { ++stops_; };
        actions.quality = [this] { return quality_; };
        // Copies the result of the choice into quality_, which the quality action above returns.
        // Without the copy, status would go on reporting the step from before the choice.
        actions.chooseQuality = [this](const QualityChoice& choice) {
            frames_.Choose(choice);
            quality_ = {frames_.step(), frames_.stepCount(), frames_.settings(), frames_.choice()};
        };
        // Left unset otherwise, which is how the control can tell that no shell shows this window
        // and refuse the shell's requests.
        if (fromShell_) {
            actions.shownByShell = [this](bool shown) { shownByShell_.push_back(shown); };
            actions.heldByShell = [this](bool held) { heldByShell_.push_back(held); };
            actions.pointer = [this](bool down, int x, int y) {
                pointer_.push_back((down ? "down " : "up ") + std::to_string(x) + " " +
                                   std::to_string(y));
            };
        }
        RunControlOptions controlOptions;
        controlOptions.powerSupplyDirectory = dir_.path() / "power";
        // With no interval between checks, a Poll straight after SetPower sees the new files
        // instead of the last reading.
        controlOptions.powerCheckInterval = std::chrono::milliseconds(0);
        controlOptions.display = "x11-:9";
        // Left empty, the stored setting decides the quality; given, it wins at start.
        controlOptions.quality = commandLine;
        control_ = std::make_unique<RunControl>(session_->engine(), session_->file(), nullptr,
                                                actions, controlOptions);
    }

    // Mains online, or unplugged with the battery discharging.
    void SetPower(bool onBattery) {
        // May be called repeatedly: existing directories are kept and each file is truncated. Each
        // temporary stream closes at the end of its own statement, so the files are complete
        // before a Poll reads them.
        const fs::path power = dir_.path() / "power";
        fs::create_directories(power / "AC");
        fs::create_directories(power / "BAT0");
        std::ofstream(power / "AC" / "type") << "Mains\n";
        std::ofstream(power / "AC" / "online") << (onBattery ? "0\n" : "1\n");
        std::ofstream(power / "BAT0" / "type") << "Battery\n";
        std::ofstream(power / "BAT0" / "status") << (onBattery ? "Discharging\n" : "Charging\n");
    }

    // A setting changed as the settings screen changes it: stored, then announced.
    void Change(const std::string& key, const std::string& value) {
        // The order matters: the value must be committed before its key is posted, since listeners
        // read it back from the store, and the step comes last because a posted change is raised
        // by a frame.
        PreferenceStore& store = session_->host().preferences();
        store.StartEditing();
        store.SetString(key, value);
        store.FinishEditing();
        session_->host().PostPreferenceChanged(key);
        session_->Step(0);
    }

    // Asks the control itself, so the test sees what a `ctl status` caller gets. The JSON starts
    // after the three characters of "ok "; an error reply fails the check and then makes the parse
    // throw.
    Json Status() {
        const std::string reply = control_->Handle("status");
        EXPECT_EQ(reply.substr(0, 3), "ok ");
        return Json::parse(reply.substr(3));
    }

    // Counts log lines above Info that contain the text. Each comparison adds 0 or 1, so a message
    // logged twice gives 2, which lets tests check that a bad setting is reported once.
    int Warnings(const std::string& part) const {
        int n = 0;
        for (const LogLine& line : session_->engine().log().lines())
            n += line.level != LogLevel::Info && line.text.find(part) != std::string::npos;
        return n;
    }

    // Members are destroyed in reverse order, so the control goes before the session it was built
    // on, and the directory outlives both.
    test::PreferenceTestDir dir_;
    fs::path prefsPath_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<RunControl> control_;
    int settingsOpened_ = 0;
    int stops_ = 0;
    bool settingsOpen_ = false;
    bool visible_ = true;
    // What the control is told about the current drawing quality. A test may set it directly, or
    // let chooseQuality fill it from frames_.
    RunQuality quality_;
    // Belongs to the fixture, not to Start, so its step survives a second Start within one test.
    FrameQuality frames_{"Some GPU"};
    bool fromShell_ = false; // the window is the background the shell shows
    std::vector<bool> shownByShell_;
    std::vector<bool> heldByShell_;
    std::vector<std::string> pointer_;
};

// Well-formed requests must reach the matching action with the right argument, and malformed ones
// must reach none.
TEST_F(RunControlTest, TheShellSaysWhetherTheBackgroundShowsHoldsItAndPassesItsClicks) {
    fromShell_ = true;
    Start();
    EXPECT_EQ(control_->Handle("hidden"), "ok");
    EXPECT_EQ(control_->Handle("shown"), "ok");
    EXPECT_EQ(control_->Handle("release"), "ok");
    EXPECT_EQ(control_->Handle("adopt"), "ok");
    EXPECT_EQ(control_->Handle("pointer down 12 -3"), "ok");
    EXPECT_EQ(control_->Handle("pointer up 400 300"), "ok");
    // "hidden" passes false and "shown" true; likewise "release" passes false and "adopt" true.
    // The order of the requests is kept.
    EXPECT_EQ(shownByShell_, (std::vector<bool>{false, true}));
    EXPECT_EQ(heldByShell_, (std::vector<bool>{false, true}));
    EXPECT_EQ(pointer_, (std::vector<std::string>{"down 12 -3", "up 400 300"}));

    // Too few or too many words, an unknown direction, a coordinate with stray characters such as
    // "2x", and 99999999999, which does not fit a 32-bit int. Negative coordinates are valid, as
    // "-3" above shows.
    for (const char* bad :
         {"pointer", "pointer down", "pointer down 1", "pointer left 1 2", "pointer down 1 2 3",
          "pointer down x 2", "pointer up 1 2x", "pointer down 99999999999 2"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(control_->Handle(bad).substr(0, 6), "error ");
    }
    // Still the two good clicks, so no malformed request got as far as the pointer action.
    EXPECT_EQ(pointer_.size(), 2u);
}

// fromShell_ stays false, so the shell's actions are unset. The requests themselves are well
// formed, which leaves the missing actions as the reason for the errors.
TEST_F(RunControlTest, AWallpaperTheShellDoesNotShowRefusesTheShellsRequests) {
    Start();
    for (const char* request : {"shown", "hidden", "release", "adopt", "pointer down 1 2"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(control_->Handle(request).substr(0, 6), "error ");
    }
}

TEST_F(RunControlTest, PauseResumeToggleSettingsAndStop) {
    Start();
    struct Case {
        const char* request;
        const char* reply;
        bool paused;
    };
    // The rows share one control, so each starts from the state the row before left: a second
    // pause stays paused, and toggle flips whatever holds. Blanks and a carriage return around a
    // word are ignored, and an unknown word changes nothing.
    const Case cases[] = {
        {"pause", "ok paused", true},
        {"pause", "ok paused", true},
        {"resume", "ok resumed", false},
        {"toggle", "ok paused", true},
        {"toggle", "ok resumed", false},
        {" toggle \r", "ok paused", true},
        {"resume", "ok resumed", false},
        {"jump",
         "error unknown command \"jump\"; the commands are pause, resume, toggle, "
         "next, settings, reload, stop, status, quality",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(control_->Handle(c.request), c.reply);
        EXPECT_EQ(control_->paused(), c.paused);
    }

    // The settings screen shows the wallpaper behind it, so a paused one runs while it is open.
    control_->Handle("pause");
    settingsOpen_ = true;
    // The user's pause is kept while the screen is open and merely does not count, so closing the
    // screen pauses again without a new request.
    EXPECT_FALSE(control_->paused());
    settingsOpen_ = false;
    EXPECT_TRUE(control_->paused());

    EXPECT_EQ(control_->Handle("settings"), "ok the settings screen opens");
    EXPECT_EQ(settingsOpened_, 1);
    EXPECT_EQ(control_->Handle("stop"), "ok stopping");
    EXPECT_EQ(stops_, 1);
}

// Status says which drawing quality step the frame-rate target has left the wallpaper at, in
// the settings' own terms, from the best to the lightest.
TEST_F(RunControlTest, StatusTellsTheDrawingQualityStep) {
    Start();
    // Default settings, from which both the number of steps and the expected values at each end
    // are derived.
    const AdaptiveQuality steps{RenderSettings{}};
    struct Case {
        int step;
        int multisampling, curveSamples;
        const char* glowFrom;
        double trailsAt;
    };
    // The two ends of the range. Steps count from 0, so the lightest is one less than the number
    // of steps.
    const Case cases[] = {
        {0, 4, 2, "half", 1.0},
        {steps.stepCount() - 1, 1, 1, "quarter", 0.55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Set directly, without frames_, so the test covers how status words a given step and not
        // how a step gets chosen.
        quality_ = {c.step, steps.stepCount(), AdaptiveQuality(RenderSettings{}, c.step).settings(),
                    QualityChoice{}};
        const Json q = Status()["quality"];
        EXPECT_EQ(q["step"], c.step);
        EXPECT_EQ(q["lightestStep"], steps.stepCount() - 1);
        EXPECT_EQ(q["multisampling"], c.multisampling);
        EXPECT_EQ(q["curveSamples"], c.curveSamples);
        EXPECT_EQ(q["glow"], true);
        EXPECT_EQ(q["glowFrom"], c.glowFrom);
        // An exact comparison of doubles: 0.55 has to come through as that double, since a float
        // 0.55 widened to double would differ.
        EXPECT_EQ(q["trailsAt"], c.trailsAt);
    }
}

// The quality comes from the stored setting, or the command line instead; the setting's
// changes and `ctl quality` change it while running, the last word holding.
TEST_F(RunControlTest, QualityIsChosenByTheSettingTheCommandLineAndCtl) {
    // The step count comes from FrameQuality, so the expected replies follow it if steps are added
    // or removed.
    const int lightest = frames_.stepCount() - 1;
    Start({{kQualityKey, std::string("1")}});
    struct Case {
        std::function<std::string()> act;
        std::string reply; // empty: a setting's change, no reply
        const char* choice;
        int step;
    };
    // Returns a function instead of a reply because the table is built in full before its first
    // row runs. Calling Handle here would carry out the requests too early.
    const auto ctl = [this](const char* request) {
        return [this, request] { return control_->Handle(request); };
    };
    // Goes through Change, so the control hears of the setting as it would from the settings
    // screen. There is no reply to compare, hence the empty string.
    const auto set = [this](const char* value) {
        return [this, value] {
            Change(kQualityKey, value);
            return std::string();
        };
    };
    // The rows run in order on one control. After "quality 3" the three refused requests leave
    // choice and step at 3, and automatic then starts from step 3. Stored "2" means best, step 0;
    // stored "7" is invalid and falls back to automatic, which stays at 0.
    const Case cases[] = {
        {[] { return std::string(); }, "", "battery-saver", lightest},
        {ctl("quality best"), "ok quality best, step 0", "best", 0},
        {ctl(" quality 3 "), "ok quality 3, step 3", "3", 3},
        {ctl("quality 99"),
         "error quality takes automatic, battery-saver, best or a step from 0 to " +
             std::to_string(lightest) + ", not \"99\"",
         "3", 3},
        {ctl("quality fast"),
         "error quality takes automatic, battery-saver, best or a step from 0 to " +
             std::to_string(lightest) + ", not \"fast\"",
         "3", 3},
        {ctl("quality"),
         "error quality takes automatic, battery-saver, best or a step from 0 to " +
             std::to_string(lightest) + ", not \"\"",
         "3", 3},
        // Automatic follows the frames from where it is.
        {ctl("quality automatic"), "ok quality automatic, step 3", "automatic", 3},
        {set("2"), "", "best", 0},
        {set("7"), "", "automatic", 0},
        {ctl("quality battery-saver"), "ok quality battery-saver, step " + std::to_string(lightest),
         "battery-saver", lightest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The action has to run before status is asked, since the lines below check what it left
        // behind.
        EXPECT_EQ(c.act(), c.reply);
        const Json q = Status()["quality"];
        EXPECT_EQ(q["choice"], c.choice);
        EXPECT_EQ(q["step"], c.step);
        // The step reported and the step FrameQuality really holds must agree, so a reply alone is
        // not enough to pass.
        EXPECT_EQ(frames_.step(), c.step);
    }
    EXPECT_EQ(Warnings("DesktopQuality_key \"7\" is not 0 (automatic)"), 1);

    // The command line's choice holds over the stored one at start.
    control_.reset();
    session_.reset();
    // frames_ was left at the lightest step by the last row, and the stored "1" asks for that same
    // step. Step 0 can therefore come only from the command line's choice.
    Start({{kQualityKey, std::string("1")}}, QualityChoice{QualityChoice::Mode::Best});
    EXPECT_EQ(Status()["quality"]["choice"], "best");
    EXPECT_EQ(frames_.step(), 0);
}

TEST_F(RunControlTest, StatusTellsPausedAndWhyRatesMonitorAndTheme) {
    // Numbers are stored as strings, the kind these keys are read in.
    Start({{"FPS_key", std::string("45")},
           {"ColorGradient_key", std::string("12")},
           {"BehaviorType_key", std::string("3")},
           {"ParticleType_key", std::string("2")}});
    Json status = Status();
    EXPECT_EQ(status["paused"], false);
    EXPECT_EQ(status["pausedBy"], Json::array());
    EXPECT_EQ(status["frameRateTarget"], 45);
    // On mains the limit is the target itself; the battery tests below show where the two part.
    EXPECT_EQ(status["frameRateLimit"], 45);
    EXPECT_EQ(status["display"], "x11-:9");
    EXPECT_TRUE(status["monitor"].is_null());
    EXPECT_EQ(status["preferenceFile"], prefsPath_.string());
    EXPECT_EQ(status["theme"]["gradient"], 12);
    EXPECT_EQ(status["theme"]["shape"], 3);
    EXPECT_EQ(status["theme"]["texture"], 2);
    EXPECT_EQ(status["power"]["onBattery"], false);
    EXPECT_EQ(status["onBattery"], "run");
    EXPECT_TRUE(status["framesPerSecond"].is_number());

    control_->Handle("pause");
    visible_ = false;
    status = Status();
    EXPECT_EQ(status["paused"], true);
    // The reasons are listed together and in this order, and the array comparison is sensitive to
    // it. One reason does not hide another.
    EXPECT_EQ(status["pausedBy"], Json::array({"user", "hidden"}));
}

TEST_F(RunControlTest, NextChangesTheThemeAsTheTimerDoesAndStoresIt) {
    // A candidate list with a single entry makes the random pick certain, so the reply can be
    // checked word for word. The options for shape and texture are not set, so those parts stay at
    // 0.
    Start({{"RandomColorGradient_key", true},
           {"RandomColorGradientList_key", std::string("7")},
           {"ColorGradient_key", std::string("3")}});
    EXPECT_EQ(control_->Handle("next"), "ok theme: gradient 7, shape 0, texture 0");
    EXPECT_EQ(Status()["theme"]["gradient"], 7);
    EXPECT_EQ(session_->host().preferences().GetString("ColorGradient_key", ""), "7");

    // Change stores strings, and this key holds a bool, so the same sequence is written out here:
    // store, commit, post, step.
    session_->host().preferences().StartEditing();
    session_->host().preferences().SetBool("RandomColorGradient_key", false);
    session_->host().preferences().FinishEditing();
    session_->host().PostPreferenceChanged("RandomColorGradient_key");
    session_->Step(0);
}

TEST_F(RunControlTest, NextWithNoRandomOptionOnChangesEveryPartAndLeavesTheOptionsOff) {
    // As shipped: every random option off.
    Start({{"RandomColorGradientList_key", std::string("9")},
           {"RandomBehaviorList_key", std::string("4")},
           {"RandomParticleTypeList_key", std::string("1")},
           {"ColorGradient_key", std::string("3")}});
    // Each list again has one entry, so the theme is known: the gradient goes from 3 to 9, the
    // shape to 4 and the texture to 1.
    EXPECT_EQ(control_->Handle("next"), "ok theme: gradient 9, shape 4, texture 1");
    PreferenceStore& store = session_->host().preferences();
    EXPECT_EQ(store.GetString("ColorGradient_key", ""), "9");
    EXPECT_EQ(store.GetString("BehaviorType_key", ""), "4");
    EXPECT_EQ(store.GetString("ParticleType_key", ""), "1");
    // Checks the options both in the live settings component and in the store, since turning them
    // on for the pick and leaving either behind would start the timer.
    const AndroidPreferences& prefs = AndroidPreferences::instance();
    EXPECT_FALSE(prefs.randomColorGradient || prefs.randomBehavior || prefs.randomParticle);
    EXPECT_FALSE(store.GetBool("RandomColorGradient_key", false));
    // The timer, still off, changes nothing however long the wallpaper runs.
    for (int i = 0; i < 3; ++i)
        session_->Step(100000);
    EXPECT_EQ(Status()["theme"]["gradient"], 9);
    EXPECT_EQ(Status()["theme"]["shape"], 4);
}

TEST_F(RunControlTest, NextStoresTheWholeThemeInOneWrite) {
    Start({{"RandomColorGradient_key", true},
           {"RandomBehavior_key", true},
           {"RandomParticle_key", true},
           {"RandomColorGradientList_key", std::string("7")},
           {"RandomBehaviorList_key", std::string("3")},
           {"RandomParticleTypeList_key", std::string("2")}});
    // Each write renames a new file into place.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Added after Start, so the file written there is not counted. It watches the directory
    // because a rename puts a new file under the name, which a watch on the old file would not
    // follow.
    ASSERT_GE(::inotify_add_watch(watch, dir_.path().c_str(), IN_MOVED_TO), 0);
    EXPECT_EQ(control_->Handle("next"), "ok theme: gradient 7, shape 3, texture 2");
    int writes = 0;
    // The bytes are read as inotify_event structures, so the buffer needs their alignment.
    alignas(inotify_event) char buf[4096];
    // One read may return several events. The descriptor does not block, so once the queue is
    // empty read gives -1 and the loop ends instead of hanging.
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            // The name is present only when len is not zero. Comparing it keeps other files moved
            // into the directory out of the count.
            writes += event->len > 0 && std::string(event->name) == "preferences.xml";
            // Events vary in size: a 16-byte header, then len bytes of padded name. For
            // "preferences.xml", 15 characters and the terminator take 16, so the next event
            // starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(writes, 1);
    // Parsed from the file and not asked of the store, so the single write is shown to hold all
    // three parts.
    const PreferenceMap stored = ParsePreferenceXml(test::ReadFile(prefsPath_));
    EXPECT_EQ(stored.at("ColorGradient_key"), PreferenceValue(std::string("7")));
    EXPECT_EQ(stored.at("BehaviorType_key"), PreferenceValue(std::string("3")));
    EXPECT_EQ(stored.at("ParticleType_key"), PreferenceValue(std::string("2")));
}

TEST_F(RunControlTest, ReloadReadsWhatAnotherProgramWrote) {
    Start({{"FPS_key", std::string("60")}});
    test::WriteFileAtomically(prefsPath_,
                              WritePreferenceXml({{"FPS_key", std::string("24")},
                                                  {"ColorGradient_key", std::string("5")}}));
    // The count covers a changed value and an added key alike: the rate went from 60 to 24 and the
    // gradient was not there before, which makes 2.
    EXPECT_EQ(control_->Handle("reload"),
              "ok reloaded " + prefsPath_.string() + ": 2 settings changed");
    // The engine's target follows on a frame, not within the reload request.
    session_->Step(0);
    EXPECT_EQ(session_->engine().targetFrameRate(), 24);
    EXPECT_EQ(control_->Handle("reload"),
              "ok reloaded " + prefsPath_.string() + ": 0 settings changed");
}

TEST_F(RunControlTest, OnBatteryRunsLowersTheFrameRateOrPauses) {
    struct Case {
        const char* mode; // nullptr: the key is absent, as in a phone's file
        const char* rate; // nullptr: absent
        bool onBattery;
        int target; // the engine's frame-rate target
        bool paused;
        int limit;
    };
    // On battery, mode "1" gives the lower of the target and the battery rate, which is 30 when
    // absent: 60 becomes 30, 24 stays 24. A target of 0 sets no cap of its own, so 30 applies.
    // Mode "2" pauses and leaves the limit alone. On mains neither mode has an effect.
    const Case cases[] = {
        {nullptr, nullptr, true, 60, false, 60}, {"0", nullptr, true, 60, false, 60},
        {"1", nullptr, true, 60, false, 30},     {"1", nullptr, true, 24, false, 24},
        {"1", nullptr, true, 0, false, 30},      {"1", "15", true, 60, false, 15},
        {"1", nullptr, false, 60, false, 60},    {"2", nullptr, true, 60, true, 60},
        {"2", nullptr, false, 60, false, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "-") + " " + (c.rate ? c.rate : "-") + " " +
                     (c.onBattery ? "battery" : "mains"));
        PreferenceMap prefs;
        if (c.mode)
            prefs[kOnBatteryKey] = std::string(c.mode);
        if (c.rate)
            prefs[kBatteryFrameRateKey] = std::string(c.rate);
        Start(prefs);
        // Start always begins on mains, so the battery is met as a change while running, at the
        // Poll.
        SetPower(c.onBattery);
        control_->Poll();
        EXPECT_EQ(control_->paused(), c.paused);
        EXPECT_EQ(control_->FrameRateLimit(c.target), c.limit);
        if (c.paused) {
            EXPECT_EQ(Status()["pausedBy"], Json::array({"battery"}));
        }
        // The control goes first, since it was built on the session's engine and file.
        control_.reset();
        session_.reset();
    }
}

TEST_F(RunControlTest, ThePowerAndTheSettingAreFollowedWhileRunning) {
    Start();
    SetPower(true);
    control_->Poll();
    EXPECT_FALSE(control_->paused());
    Change(kOnBatteryKey, "2");
    // No Poll is needed after the change: the control still knows it is on battery and applies the
    // new mode to that.
    EXPECT_TRUE(control_->paused());
    // Resume lifts the user's pause, but the battery's is a separate reason. The reply names the
    // key, so the user can see why nothing moves.
    EXPECT_EQ(control_->Handle("resume"),
              "ok resumed, but still paused on battery (DesktopOnBattery_key is 2)");
    SetPower(false); // plugged in
    control_->Poll();
    EXPECT_FALSE(control_->paused());
}

TEST_F(RunControlTest, TheLoopsSleepEndsForThePowerCheckOnlyWhenABatteryPauseCanEnd) {
    struct Case {
        const char* name;
        bool onBattery;
        bool userPaused;
        bool visible;
        bool wakes;
    };
    // A timed wake is worth having only when the battery is the sole reason to be paused. If the
    // user paused too, or the window is hidden, plugging in would not bring the frames back, so
    // the loop may sleep on.
    const Case cases[] = {
        {"paused on battery", true, false, true, true},
        {"on mains", false, false, true, false},
        {"paused by the user too", true, true, true, false},
        {"hidden", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({{kOnBatteryKey, std::string("2")}});
        SetPower(c.onBattery);
        visible_ = c.visible;
        control_->Poll();
        if (c.userPaused)
            control_->Handle("pause");
        LoopWait wait;
        control_->AddWakeSources(wait);
        EXPECT_EQ(wait.until.has_value(), c.wakes);
        // An earlier end of the wait stays.
        const auto early = RunControl::Clock::now() - std::chrono::hours(1);
        // An hour in the past is earlier than any check the control could ask for, so it may
        // shorten a wait but never put its end off.
        wait.until = early;
        control_->AddWakeSources(wait);
        EXPECT_EQ(wait.until, early);
        control_.reset();
        session_.reset();
    }
}

TEST_F(RunControlTest, ABadBatterySettingIsReportedOnceAndRunsAsUsual) {
    // Both values are outside their ranges: the mode goes from 0 to 2 and the rate from 1 to 240.
    Start({{kOnBatteryKey, std::string("9")}, {kBatteryFrameRateKey, std::string("0")}});
    SetPower(true);
    control_->Poll();
    EXPECT_FALSE(control_->paused());
    EXPECT_EQ(control_->FrameRateLimit(60), 60);
    EXPECT_EQ(Warnings("DesktopOnBattery_key \"9\" is not 0"), 1);
    EXPECT_EQ(Warnings("DesktopBatteryFPS_key \"0\" is not 1..240"), 1);
    // Changes to other keys make the control look at its settings again; the mode, still "9", must
    // not be reported a second time.
    Change("FPS_key", "50");
    Change(kBatteryFrameRateKey, "0");
    EXPECT_EQ(Warnings("DesktopOnBattery_key \"9\""), 1);
}

} // namespace
} // namespace wp
