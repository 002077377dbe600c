/*
 * Checks what the settings component does when one stored preference changes: a test writes to the
 * store, reports a key as changed, then looks at the re-read field and at what it drives, such as
 * the camera, the trail or the frame rate. The fixture loads the settings first, so a test starts
 * from loaded values and an empty error log. Most tests call the reaction directly and so see its
 * exceptions themselves; the last one posts changes through the host and steps a frame, after
 * which the error is found in the log. Text dumps of a component's fields catch changes that a
 * test does not name.
 */
#include "scene/WallpaperFixture.h"

#include "camera/CameraGyroRot.h"
#include "camera/RotateSinCos.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/host/PreferenceKeyTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>

namespace wp::testing {
namespace {

// Writes every plain field of a component as text, to see whether anything changed.
class FieldDump : public FieldVisitor {
public:
    std::ostringstream out;
    void Visit(std::string_view n, bool& v) override { out << n << '=' << v << ';'; }
    void Visit(std::string_view n, std::int32_t& v) override { out << n << '=' << v << ';'; }
    // A stream prints six significant digits by default, so a smaller change does not show: 1.0f
    // and 1.000001f both give "1".
    void Visit(std::string_view n, float& v) override { out << n << '=' << v << ';'; }
    void Visit(std::string_view n, std::string& v) override { out << n << '=' << v << ';'; }
    void Visit(std::string_view n, RgbaF& v) override {
        out << n << '=' << v.r << ',' << v.g << ',' << v.b << ',' << v.a << ';';
    }
    void Visit(std::string_view n, DateTime& v) override { out << n << '=' << v.ticks << ';'; }
    void Visit(std::string_view n, std::vector<std::string>& v) override {
        // Every item gets its own bar, so empty items still count: {"7", "", "8"} gives "7||8|",
        // and an empty list gives nothing.
        out << n << '=';
        for (const auto& s : v)
            out << s << '|';
        out << ';';
    }
};

// A new visitor for each call keeps the text of two dumps apart, so comparing the strings compares
// the component before and after a step.
std::string Dump(Component& c) {
    FieldDump d;
    c.VisitFields(d);
    return d.out.str();
}

class PreferenceChangeTest : public WallpaperFixture {
protected:
    // A failed ASSERT here keeps the test body from running, so no test works on settings that
    // loaded with errors.
    void SetUp() override {
        WallpaperFixture::SetUp();
        LoadSettings();
        ASSERT_TRUE(Errors().empty());
    }
    // Only reports the key; the test must have written the store before. Exceptions from the
    // reaction come straight out to the caller.
    void Change(const std::string& key) { prefs->LiveWallpaperOnPreferenceChanged(key); }
    // A later wall-clock time, so that a restarted theme timer shows.
    void LaterClock() { engine.time().ShiftWallClock({100 * kTicksPerSecond}); }
    // Exact equality works only while the clock stands still, so no frame may be stepped between
    // the change and this check.
    bool TimerRestarted() { return manager->startTimer == engine.time().Now(); }
};

// The rows share one scene and run in order, so what one row leaves behind is the start of the
// next. RandomColorGradient_key, for example, stays on after its second row, and the list row
// further down counts on that. Take care when moving or removing rows.
TEST_F(PreferenceChangeTest, EachRowRereadsItsKeyAndApplies) {
    struct Case {
        const char* key;
        std::optional<PreferenceValue> stored; // nullopt: the key holds no value
        // Runs after the store is written and before the change is reported, to put fields into a
        // state from which the reaction's work can be seen.
        std::function<void()> prepare;
        std::function<void()> check;
    };
    const auto none = [] {};
    const Case cases[] = {
        {"OpenSettings_key", false, none, [this] { EXPECT_FALSE(prefs->openSettings); }},
        {"OpenSettings_key", std::nullopt, [this] { prefs->openSettings = false; },
         [this] { EXPECT_TRUE(prefs->openSettings); }},
        {"LongOpenSettings_key", true, none,
         [this] {
             // Reading the flag is only half of the reaction; the tap detector must also receive
             // its new count and time limit.
             EXPECT_TRUE(prefs->longOpenSettings);
             EXPECT_EQ(taps->_numberOfTaps, 3);
             EXPECT_FLOAT_EQ(taps->_maxTimeBetweenTaps, 0.75f);
         }},
        {"CameraGyroMove_key", false,
         [this] {
             // A place the framing would not choose, so that a camera put back by mistake would
             // show.
             cam->SetLocalPosition({1, 2, 3});
         },
         [this] {
             EXPECT_FALSE(prefs->cameraGyroMove);
             EXPECT_FALSE(engine.input().gyro().enabled);
             EXPECT_EQ(cam->localPosition(), glm::vec3(1, 2, 3)); // not re-framed
         }},
        {"CameraGyroMove_key", std::nullopt,
         [this] {
             // A missing key counts as on here. Position, size and gyro are all set wrong first,
             // so the check proves that the reaction writes each of the three.
             cam->SetLocalPosition({1, 2, 3});
             camera->orthographicSize = 9;
             engine.input().gyro().enabled = false;
         },
         [this] {
             EXPECT_TRUE(prefs->cameraGyroMove);
             EXPECT_TRUE(engine.input().gyro().enabled);
             EXPECT_EQ(cam->localPosition(), glm::vec3(0, 0, 10));
             EXPECT_FLOAT_EQ(camera->orthographicSize, 2.55f);
         }},
        // Change defaults that differ from the load defaults:
        {"CameraGyroMoveAuto_key", std::nullopt, none,
         [this] { EXPECT_TRUE(prefs->cameraGyroMoveAuto); }},
        {"CameraMove_key", std::nullopt, none, [this] { EXPECT_TRUE(prefs->cameraMove); }},
        {"FPS_key", std::string("30"), [this] { prefs->optimiseFPS = true; },
         [this] {
             EXPECT_EQ(prefs->fps, 30);
             EXPECT_EQ(engine.targetFrameRate(), 30);
         }},
        {"OptimiseFPS_key", true, [this] { engine.SetTargetFrameRate(10); },
         [this] {
             // The row set the rate to 10 beforehand, so finding 30 shows that the change applied
             // a rate again and did not just store the flag.
             EXPECT_TRUE(prefs->optimiseFPS);
             EXPECT_EQ(engine.targetFrameRate(), 30);
         }},
        {"RandomTimer_key", std::nullopt,
         [this] {
             // The timer restarts only when a random option is on, so one is switched on by hand;
             // the next row shows the case with none.
             prefs->randomColorGradient = true;
             LaterClock();
         },
         [this] {
             // The change falls back to 3600 for a missing key, although the field holds 86400
             // after loading.
             EXPECT_EQ(prefs->randomTimer, 3600);
             EXPECT_TRUE(TimerRestarted());
         }},
        {"RandomColorGradient_key", false, [this] { LaterClock(); },
         [this] {
             // The row above had switched this option on, so storing false turns off the last one.
             EXPECT_FALSE(prefs->randomColorGradient);
             EXPECT_FALSE(TimerRestarted()); // every option is off now
         }},
        {"RandomColorGradient_key", true, [this] { LaterClock(); },
         [this] {
             EXPECT_TRUE(prefs->randomColorGradient);
             EXPECT_TRUE(TimerRestarted());
         }},
        {"RandomBehavior_key", true, [this] { LaterClock(); },
         [this] {
             EXPECT_TRUE(prefs->randomBehavior);
             EXPECT_TRUE(TimerRestarted());
         }},
        {"RandomParticle_key", true, [this] { LaterClock(); },
         [this] {
             EXPECT_TRUE(prefs->randomParticle);
             EXPECT_TRUE(TimerRestarted());
         }},
        {"GyroPower_key", std::string("4"), none,
         [this] {
             EXPECT_EQ(prefs->gyroPower, 4);
             // Power 4 gives speed 22, where the loaded power 2 gives 15.
             EXPECT_FLOAT_EQ(CameraGyroRot::instance().speedGyro, 22.0f);
         }},
        {"CameraPower_key", std::string("0"), none,
         [this] {
             EXPECT_EQ(prefs->cameraPower, 0);
             // Zero is an ordinary choice with a multiplier of its own, not a multiplier of zero.
             EXPECT_FLOAT_EQ(RotateSinCos::instance().multiply, 3.0f);
         }},
        {"ParticleType_key", std::string("2"), none,
         [this] {
             EXPECT_EQ(prefs->particleType, 2);
             // The particle type is used directly as the index: 2 picks textures[2].
             EXPECT_EQ(TrailTexture(), textures[2]);
         }},
        {"BehaviorType_key", std::string("2"), none,
         [this] {
             EXPECT_EQ(prefs->behaviorType, 2);
             // Here the index is one lower than the setting: behavior type 2 picks shapes[1].
             EXPECT_EQ(follower->spline.get(), shapes[1]);
         }},
        {"ColorGradient_key", std::string("31"), none,
         [this] {
             EXPECT_EQ(prefs->colorGradient, 31);
             // The number of colour keys serves to recognise the gradient that was applied.
             EXPECT_EQ(TrailGradient().colorKeys().size(), 4u);
         }},
        {"RandomColorGradientList_key", std::string("5,6"), [this] { LaterClock(); },
         [this] {
             EXPECT_EQ(prefs->randomColorGradientList, (std::vector<std::string>{"5", "6"}));
             EXPECT_FALSE(TimerRestarted()); // an option is on, but lists leave the timer
         }},
        {"RandomColorGradientList_key", std::nullopt, none,
         [this] { EXPECT_EQ(prefs->randomColorGradientList.size(), 41u); }},
        {"RandomBehaviorList_key", std::string("7,,8"), none,
         [this] {
             // Splitting keeps the empty text between two commas, so "7,,8" makes three items, not
             // two.
             EXPECT_EQ(prefs->randomBehaviorList, (std::vector<std::string>{"7", "", "8"}));
         }},
        {"RandomParticleTypeList_key", std::string("3"), none,
         [this] { EXPECT_EQ(prefs->randomParticleTypeList, (std::vector<std::string>{"3"})); }},
        {"SimulationSpeed_key", std::string("6"), none,
         [this] {
             EXPECT_EQ(prefs->simulationSpeed, 6);
             // One setting drives two places: 6 gives the manager a speed of 3 and the travel a
             // maximum of 70.
             EXPECT_FLOAT_EQ(manager->symulationSpeed, 3.0f);
             EXPECT_EQ(travel->max, 70);
         }},
        {"BackgroundColor_key", static_cast<std::int32_t>(0x10203040), none,
         [this] {
             // The stored integer is read as alpha, red, green, blue from the top byte down. The
             // alpha byte 0x10 is dropped and the colour is made opaque; 0x20, 0x30 and 0x40
             // become red, green and blue.
             const RgbaF expected{0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1};
             EXPECT_EQ(prefs->backgoundColor, expected);
             EXPECT_EQ(camera->backgroundColor, expected);
         }},
        {"BackgroundColor_key", std::nullopt, none,
         [this] {
             EXPECT_EQ(camera->backgroundColor, (RgbaF{0, 0, 34 / 255.0f, 1}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The edit is finished before the change is reported, because the reaction reads the value
        // back from the store.
        store->StartEditing();
        if (c.stored) {
            // The type held by the row picks the setter, so a row must store the type its key is
            // read as: numbers such as FPS_key are text, colours are integers.
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, std::string>)
                        store->SetString(c.key, v);
                    else if constexpr (std::is_same_v<T, bool>)
                        store->SetBool(c.key, v);
                    else if constexpr (std::is_same_v<T, std::int32_t>)
                        store->SetInt(c.key, v);
                },
                *c.stored);
        } else {
            // Needed when an earlier row stored the same key: without it the second
            // BackgroundColor_key row would read the old colour instead of the default.
            store->Remove(c.key);
        }
        store->FinishEditing();
        c.prepare();
        Change(c.key);
        c.check();
    }
}

// Only the settings component is compared here; what a change does to the scene is left to the
// rows of the test above.
TEST_F(PreferenceChangeTest, EveryWallpaperKeyOfTheTableChangesItsSetting) {
    // A key added to the table but not to the reaction, or a key field that no longer holds
    // the table's text, leaves the setting as it was.
    for (const SettingKey& setting : setting::kAll) {
        const std::string key(setting.key);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the key begins with "Desktop".
        if (key.rfind("Desktop", 0) == 0)
            continue; // the desktop host's own, read by the run loop
        SCOPED_TRACE(key);
        // Taken anew for each key, since the changes of earlier keys stay in the component.
        const std::string before = Dump(*prefs);
        switch (setting.kind) {
        case SettingKind::Bool:
            // Storing the default itself could leave the field, and so the dump, as it was.
            StoreBool(key, !setting.defaultBool);
            break;
        case SettingKind::DecimalText:
            // Stays inside the setting's range yet avoids its default: with a minimum of 0, a
            // default of "0" stores "1" and a default of "2" stores "0".
            StoreString(
                key, std::to_string(setting.range.min == std::stoi(std::string(setting.defaultText))
                                        ? setting.range.min + 1
                                        : setting.range.min));
            break;
        case SettingKind::CommaList:
            StoreString(key, "1");
            break;
        case SettingKind::IntegerColor:
            // The constant is too big for a signed 32-bit integer; the cast keeps its bits, giving
            // a negative number whose lower bytes are the colour.
            StoreInt(key, static_cast<std::int32_t>(0xFF102030u));
            break;
        }
        Change(key);
        EXPECT_NE(Dump(*prefs), before);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PreferenceChangeTest, TheKeyFieldIsWhatAChangeIsComparedWith) {
    // A scene may author another key text; the changed key is compared with the field.
    prefs->fps_key = "SceneFps_key";
    StoreString("SceneFps_key", "24");
    StoreString("FPS_key", "30");
    Change("FPS_key");
    // The store does hold "30" under this key, but the field now names another one, so the loaded
    // 60 stays.
    EXPECT_EQ(prefs->fps, 60);
    Change("SceneFps_key");
    EXPECT_EQ(prefs->fps, 24);
    EXPECT_EQ(engine.targetFrameRate(), 24);
}

// Keys must match in full and in letter case: the list has one in lower case, one without its
// ending, an empty one and one with a single capital changed.
TEST_F(PreferenceChangeTest, UnknownKeyChangesNothing) {
    const std::string prefsBefore = Dump(*prefs), managerBefore = Dump(*manager);
    // Kept as a copy because the trail belongs to neither of the two dumped components.
    const ColorSetting gradient = particles->trails.colorOverLifetime;
    // Gives the near-miss key a value, so that it is ignored because of its name and not because
    // nothing is stored.
    StoreString("fps_key", "5");
    for (const char* key : {"fps_key", "ColorGradient", "", "BackgroundColor_Key"}) {
        SCOPED_TRACE(key);
        Change(key);
        EXPECT_EQ(Dump(*prefs), prefsBefore);
        EXPECT_EQ(Dump(*manager), managerBefore);
        EXPECT_EQ(particles->trails.colorOverLifetime, gradient);
        EXPECT_EQ(engine.targetFrameRate(), 60);
    }
}

// The text is parsed before the field is assigned, so an exception leaves both the field and
// everything derived from it as they were.
TEST_F(PreferenceChangeTest, BadDecimalKeepsTheFieldAndSkipsTheFollowUp) {
    StoreString("GyroPower_key", "4x");
    EXPECT_THROW(Change("GyroPower_key"), std::invalid_argument);
    EXPECT_EQ(prefs->gyroPower, 2);
    EXPECT_FLOAT_EQ(CameraGyroRot::instance().speedGyro, 15.0f);

    // With an option on and the clock moved, a restart would be visible; the check below therefore
    // proves that the exception came first.
    prefs->randomBehavior = true;
    LaterClock();
    // Too large for 32 bits; this is reported as invalid_argument, just like text that is no
    // number.
    StoreString("RandomTimer_key", "99999999999");
    EXPECT_THROW(Change("RandomTimer_key"), std::invalid_argument);
    EXPECT_EQ(prefs->randomTimer, 86400);
    EXPECT_FALSE(TimerRestarted());
}

// The opposite of the test above: "99" parses, so the field is written first, and only then does
// the setter fail. Field and scene disagree afterwards.
TEST_F(PreferenceChangeTest, FailingSetterLeavesTheNewFieldValue) {
    StoreString("ParticleType_key", "99");
    EXPECT_THROW(Change("ParticleType_key"), std::out_of_range);
    EXPECT_EQ(prefs->particleType, 99);
    EXPECT_EQ(TrailTexture(), textures[0]);

    // A gradient outside the catalogue is no error: it is logged and skipped.
    StoreString("ColorGradient_key", "-1");
    const ColorSetting gradient = particles->trails.colorOverLifetime;
    EXPECT_NO_THROW(Change("ColorGradient_key"));
    EXPECT_EQ(prefs->colorGradient, -1);
    EXPECT_EQ(particles->trails.colorOverLifetime, gradient);
}

TEST_F(PreferenceChangeTest, HostReportedChangeAppliesOnTheNextFrameAndErrorsAreLogged) {
    StoreString("ColorGradient_key", "37");
    engine.host().PostPreferenceChanged("ColorGradient_key");
    // This parses as a number but selects no texture, so the reaction throws while the frame
    // handles it.
    StoreString("ParticleType_key", "-3");
    engine.host().PostPreferenceChanged("ParticleType_key");
    // The frame runs the posted changes. The exception does not leave Step; it becomes one log
    // entry that names the array.
    engine.Step(0);
    EXPECT_EQ(TrailGradient().colorKeys().size(), 4u);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("parTextures"), std::string::npos) << Errors()[0];
}

} // namespace
} // namespace wp::testing
