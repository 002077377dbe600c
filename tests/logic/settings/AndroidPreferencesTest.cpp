/*
 * Checks how the settings component reads the store, applies its own part and hands over to the
 * manager. The load takes the keys in a fixed order and starts the manager only after the last
 * one, so a bad value leaves earlier keys applied and later ones untouched. Host events arrive
 * during engine.Step and can trigger a reload of one key or a full reset. The write-back setters
 * go the other way, from field to store, without changing the scene.
 */
#include "scene/WallpaperFixture.h"

#include <gtest/gtest.h>

namespace wp::testing {
namespace {

class AndroidPreferencesTest : public WallpaperFixture {};

TEST_F(AndroidPreferencesTest, EmptyStoreLoadsTheLoadDefaults) {
    // The frame rate and gyroscope start at values other than the defaults, so the checks prove
    // that the load applied 60 and on.
    engine.SetTargetFrameRate(5);
    engine.input().gyro().enabled = false;
    AndroidPreferences& p = LoadSettings();
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(p.fps, 60);
    EXPECT_EQ(engine.targetFrameRate(), 60);
    // One day in seconds: 24 * 3600.
    EXPECT_EQ(p.randomTimer, 86400);
    EXPECT_FALSE(p.randomColorGradient);
    EXPECT_FALSE(p.randomBehavior);
    EXPECT_FALSE(p.randomParticle);
    EXPECT_FALSE(p.randomWallpaper);
    EXPECT_TRUE(p.openSettings);
    EXPECT_FALSE(p.longOpenSettings);
    EXPECT_TRUE(p.cameraGyroMove);
    EXPECT_TRUE(engine.input().gyro().enabled);
    EXPECT_FALSE(p.cameraMove);
    EXPECT_FALSE(p.optimiseFPS);
    EXPECT_FALSE(p.cameraGyroMoveAuto);
    EXPECT_EQ(p.gyroPower, 2);
    EXPECT_EQ(p.cameraPower, 2);
    EXPECT_EQ(p.simulationSpeed, 3);
    EXPECT_EQ(p.colorGradient, 0);
    EXPECT_EQ(p.particleType, 0);
    EXPECT_EQ(p.behaviorType, 0);
    // The default lists name the valid indices as text: gradients "0" to "40", twelve behaviours
    // and four particle types.
    ASSERT_EQ(p.randomColorGradientList.size(), 41u);
    EXPECT_EQ(p.randomColorGradientList.back(), "40");
    EXPECT_EQ(p.randomBehaviorList.size(), 12u);
    EXPECT_EQ(p.randomParticleTypeList, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(p.backgoundColor, (RgbaF{0, 0, 0.13333334f, 1}));
}

// Numbers may have spaces around them and a leading sign: " 30 " loads as 30, "+3" as 3 and "-120"
// as -120. Negative intervals are kept as they are.
TEST_F(AndroidPreferencesTest, StoredValuesLoadAndListsSplitAtEveryComma) {
    StoreString("FPS_key", " 30 ");
    StoreString("RandomTimer_key", "-120");
    StoreBool("RandomColorGradient_key", true);
    StoreBool("RandomBehavior_key", true);
    StoreBool("RandomParticle_key", true);
    StoreBool("OpenSettings_key", false);
    StoreBool("LongOpenSettings_key", true);
    StoreBool("CameraGyroMove_key", false);
    StoreBool("CameraMove_key", true);
    StoreBool("OptimiseFPS_key", true);
    StoreBool("CameraGyroMoveAuto_key", true);
    StoreString("GyroPower_key", "1");
    StoreString("CameraPower_key", "+3");
    StoreString("SimulationSpeed_key", "5");
    StoreInt("BackgroundColor_key", static_cast<std::int32_t>(0x80FF0000u));
    StoreString("ColorGradient_key", "12");
    StoreString("ParticleType_key", "2");
    StoreString("BehaviorType_key", "3");
    StoreString("RandomColorGradientList_key", "1,,2");
    StoreString("RandomBehaviorList_key", "");
    StoreString("RandomParticleTypeList_key", "2, 5");
    // Switched on beforehand, so that the stored false is seen to switch it off.
    engine.input().gyro().enabled = true;

    AndroidPreferences& p = LoadSettings();
    EXPECT_EQ(p.fps, 30);
    EXPECT_EQ(engine.targetFrameRate(), 30);
    EXPECT_EQ(p.randomTimer, -120);
    EXPECT_TRUE(p.randomColorGradient && p.randomBehavior && p.randomParticle);
    EXPECT_FALSE(p.openSettings);
    EXPECT_TRUE(p.longOpenSettings);
    EXPECT_FALSE(p.cameraGyroMove);
    EXPECT_FALSE(engine.input().gyro().enabled);
    EXPECT_TRUE(p.cameraMove && p.optimiseFPS && p.cameraGyroMoveAuto);
    EXPECT_EQ(p.gyroPower, 1);
    EXPECT_EQ(p.cameraPower, 3);
    EXPECT_EQ(p.simulationSpeed, 5);
    EXPECT_EQ(p.backgoundColor, (RgbaF{1, 0, 0, 1})); // the alpha byte is ignored
    EXPECT_EQ(p.colorGradient, 12);
    EXPECT_EQ(p.particleType, 2);
    EXPECT_EQ(p.behaviorType, 3);
    // List entries are neither dropped nor trimmed at load: "1,,2" gives three entries, an empty
    // text gives one empty entry, and "2, 5" keeps the space. They are parsed only when one is
    // picked.
    EXPECT_EQ(p.randomColorGradientList, (std::vector<std::string>{"1", "", "2"}));
    EXPECT_EQ(p.randomBehaviorList, (std::vector<std::string>{""}));
    EXPECT_EQ(p.randomParticleTypeList, (std::vector<std::string>{"2", " 5"}));
    // and the manager applied them
    EXPECT_EQ(taps->_numberOfTaps, 3);
    EXPECT_EQ(manager->activeShape, 2);
    EXPECT_EQ(TrailTexture(), textures[2]);
    // The stored speed is a step and not a factor: 5 gives 2.5, while the default 3 gives 1.
    EXPECT_FLOAT_EQ(manager->symulationSpeed, 2.5f);
}

// The keys before GyroPower_key are applied and those after it keep their old values, although the
// store already holds new ones.
TEST_F(AndroidPreferencesTest, BadValueStopsTheLoadAtItsKey) {
    AndroidPreferences& p = LoadSettings();
    StoreString("FPS_key", "30");
    StoreBool("RandomColorGradient_key", true);
    StoreBool("CameraGyroMove_key", false);
    StoreString("GyroPower_key", "2147483648"); // one past the 32-bit range
    StoreString("CameraPower_key", "4");
    StoreString("ColorGradient_key", "5");
    StoreString("RandomBehaviorList_key", "1");
    // Neither tap mode uses 5, so finding it unchanged shows that the manager's start-up did not
    // run.
    taps->_numberOfTaps = 5;

    EXPECT_THROW(p.Init(), std::invalid_argument);
    EXPECT_EQ(p.fps, 30);
    EXPECT_EQ(engine.targetFrameRate(), 30);
    EXPECT_TRUE(p.randomColorGradient);
    EXPECT_FALSE(p.cameraGyroMove);
    EXPECT_FALSE(engine.input().gyro().enabled);
    // The field is assigned only after the text has been parsed, so it still holds the default.
    EXPECT_EQ(p.gyroPower, 2);
    EXPECT_EQ(p.cameraPower, 2);
    EXPECT_EQ(p.colorGradient, 0);
    EXPECT_EQ(p.randomBehaviorList.size(), 12u);
    EXPECT_EQ(taps->_numberOfTaps, 5); // the manager was not initialised

    // FPS_key comes before the other keys, so this load fails before it touches anything: the
    // frame rate stays at 7 and the field at 30.
    StoreString("FPS_key", "sixty");
    engine.SetTargetFrameRate(7);
    EXPECT_THROW(p.Init(), std::invalid_argument);
    EXPECT_EQ(p.fps, 30);
    EXPECT_EQ(engine.targetFrameRate(), 7);
    EXPECT_TRUE(engine.input().gyro().enabled == false);
}

// The load runs inside the first instance() call and leads back to the settings. That inner
// request has to find the component being created, or a second one would be made.
TEST_F(AndroidPreferencesTest, InstanceCreatesOneComponentEvenThoughItsLoadAsksForIt) {
    EXPECT_FALSE(AndroidPreferences::isActive());
    AndroidPreferences& p = LoadSettings();
    EXPECT_TRUE(AndroidPreferences::isActive());
    EXPECT_EQ(&AndroidPreferences::instance(), &p);
    EXPECT_EQ(p.sceneObject().name(), "_pref");
    EXPECT_TRUE(p.sceneObject().persistent());
    // Searches the whole scene, since a second component would not show up through instance().
    std::vector<AndroidPreferences*> all;
    engine.scene().FindAllOfType(all);
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(camera->backgroundColor, p.backgoundColor); // the manager's start-up ran
}

// When the engine creates the component, a failing load is caught and logged under the name of the
// callback; a direct Init() call throws instead.
TEST_F(AndroidPreferencesTest, FailedLoadIsLoggedAndTheWallpaperRunsOn) {
    StoreString("FPS_key", "fast");
    const RgbaF background = camera->backgroundColor;
    AndroidPreferences& p = LoadSettings();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("AndroidPreferences.OnCreate"), std::string::npos) << Errors()[0];
    EXPECT_EQ(camera->backgroundColor, background);
    // The first key already failed, so the field still has its initial 0 and not the load default
    // of 60.
    EXPECT_EQ(p.fps, 0);
    engine.Step(0);
    engine.Step(0);
    EXPECT_EQ(engine.frameCount(), 2);
}

// The setters do not check the range, so -12 is stored as it is. The texture, shape and gradient
// stay those of the start-up until something applies the new values.
TEST_F(AndroidPreferencesTest, WriteBackStoresDecimalTextAndAppliesNothing) {
    AndroidPreferences& p = LoadSettings();
    p.SetParticleType(3);
    EXPECT_EQ(p.particleType, 3);
    EXPECT_EQ(Stored("ParticleType_key"), "3");
    EXPECT_EQ(TrailTexture(), textures[0]);
    p.SetBehaviorType(-12);
    EXPECT_EQ(p.behaviorType, -12);
    EXPECT_EQ(Stored("BehaviorType_key"), "-12");
    EXPECT_EQ(manager->activeShape, 4);
    p.SetColorGradientType(40);
    EXPECT_EQ(p.colorGradient, 40);
    EXPECT_EQ(Stored("ColorGradient_key"), "40");
    EXPECT_EQ(TrailGradient().colorKeys().size(), 5u);
    // Each setter has to close its edit session.
    EXPECT_FALSE(store->editing());
}

TEST_F(AndroidPreferencesTest, ResetDeletesEverythingAndReloadsOnlyForExactName) {
    StoreString("FPS_key", "24");
    StoreBool("LongOpenSettings_key", true);
    AndroidPreferences& p = LoadSettings();
    ASSERT_EQ(p.fps, 24);

    // The name must match in case and length, so even a trailing space makes it a different event.
    for (const char* name : {"Reset", "RESET", "reset ", "clear"}) {
        SCOPED_TRACE(name);
        engine.host().PostCustomEvent(name, "");
        engine.Step(0);
        EXPECT_EQ(p.fps, 24);
        EXPECT_EQ(Stored("FPS_key"), "24");
    }
    // The payload plays no part. The reset empties the store and loads again, which brings back
    // the defaults, here 60 frames and the double tap.
    engine.host().PostCustomEvent("reset", "whatever");
    engine.Step(0);
    EXPECT_TRUE(store->Snapshot().empty());
    EXPECT_EQ(p.fps, 60);
    EXPECT_EQ(engine.targetFrameRate(), 60);
    EXPECT_FALSE(p.longOpenSettings);
    EXPECT_EQ(taps->_numberOfTaps, 2); // the manager started up again
}

// Events delivered while the component is disabled are lost and not kept for later, so the new
// frame rate is read only after a fresh notification.
TEST_F(AndroidPreferencesTest, DisabledComponentHearsNothingAndEnablingDoesNotReload) {
    AndroidPreferences& p = LoadSettings();
    p.SetEnabled(false);
    StoreString("FPS_key", "20");
    engine.host().PostPreferenceChanged("FPS_key");
    engine.host().PostCustomEvent("reset", "");
    engine.Step(0);
    EXPECT_EQ(p.fps, 60);
    // The value is still there, so the reset event was not heard either.
    EXPECT_EQ(Stored("FPS_key"), "20");

    p.SetEnabled(true);
    EXPECT_EQ(p.fps, 60);
    engine.host().PostPreferenceChanged("FPS_key");
    engine.Step(0);
    EXPECT_EQ(p.fps, 20);
}

// The parser puts FF in front of the text before it reads the number: "000022" becomes FF000022,
// which is 34 - 16777216 = -16777182. A shorter text is not padded, so "22" becomes FF22 = 65314
// and an empty text FF = 255.
TEST_F(AndroidPreferencesTest, ColourConversions) {
    struct Case {
        const char* hex;
        std::int32_t value;
    };
    const Case good[] = {{"000022", -16777182}, {"FFFFFF", -1}, {"ffffff", -1},
                         {"22", 65314},         {"", 255},      {"123456\n", -15584170}};
    for (const Case& c : good) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(AndroidPreferences::HexToInt(c.hex), c.value);
    }
    // With FF in front, seven digits no longer fit into 32 bits, and a leading space or sign ends
    // up inside the number. Overflow is an invalid_argument here, while Manager::HexToInt reports
    // out_of_range.
    for (const char* bad : {"1234567", "FFFFFFFF", "zz", " 22", "-22"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AndroidPreferences::HexToInt(bad), std::invalid_argument);
    }
    // 65314 is 0x0000FF22, so the FF lands in the green byte.
    EXPECT_EQ(AndroidPreferences::ToColor(65314), (Rgba8{0, 255, 34, 255}));
    EXPECT_EQ(AndroidPreferences::ToColor(static_cast<std::int32_t>(0x00123456)),
              (Rgba8{0x12, 0x34, 0x56, 255}));
    // ToColor ignores the alpha byte and sets 255, so the value does not come back as it was:
    // 0x00123456 returns as 0xFF123456.
    EXPECT_EQ(AndroidPreferences::ColorToInt(AndroidPreferences::ToColor(0x00123456)), -15584170);
    // ColorToInt, in contrast, keeps the alpha it is given and puts it in the top byte.
    EXPECT_EQ(AndroidPreferences::ColorToInt({1, 2, 3, 4}), 0x04010203);
    EXPECT_EQ(AndroidPreferences::HexToColor("000022"), (RgbaF{0, 0, 34.0f / 255.0f, 1}));
}

} // namespace
} // namespace wp::testing
