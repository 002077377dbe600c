/*
 * Checks that the settings screen's writes reach the wallpaper in the kind it reads, and that
 * reads, failures and resets behave. A RecordingStore under the engine's host logs each store call
 * as text, so a test sees the exact edit. SettingsScreenStore posts the changed keys to the same
 * host, and they are raised when Dispatch runs. Writes must therefore be dispatched before
 * checking what the listener or AndroidPreferences received.
 */
#include "desktop/screen/SettingsScreenStore.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "settings/AndroidPreferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

// A memory store that records every call as text and can fail the next FinishEditing
// the way a full disk does: nothing written, the edit left staged.
class RecordingStore : public MemoryPreferenceStore {
public:
    // Calls are logged in order and before they are forwarded, so even a finish that fails appears
    // here.
    std::vector<std::string> calls;
    bool failNextFinish = false;

    void StartEditing() override {
        calls.push_back("start");
        MemoryPreferenceStore::StartEditing();
    }
    void SetString(const std::string& key, const std::string& value) override {
        calls.push_back("string " + key + "=" + value);
        MemoryPreferenceStore::SetString(key, value);
    }
    void SetBool(const std::string& key, bool value) override {
        calls.push_back("bool " + key + "=" + (value ? "true" : "false"));
        MemoryPreferenceStore::SetBool(key, value);
    }
    void SetInt(const std::string& key, std::int32_t value) override {
        calls.push_back("int " + key + "=" + std::to_string(value));
        MemoryPreferenceStore::SetInt(key, value);
    }
    void FinishEditing() override {
        calls.push_back("finish");
        // The flag clears itself as it is read, so one failure is followed by success. Throwing
        // before the base call leaves the staged values in place for the next finish to commit.
        if (std::exchange(failNextFinish, false))
            throw std::runtime_error("disk full");
        MemoryPreferenceStore::FinishEditing();
    }
};

// Puts the recording store under an engine's host and notes each key raised there, so a test can
// tell what was stored from what was announced.
class SettingsScreenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.host().SetPreferences(store);
        engine.host().onPreferenceChanged.Add(
            this, "record", [this](const std::string& k) { posted.push_back(k); });
    }
    void TearDown() override { engine.host().onPreferenceChanged.RemoveAll(this); }

    // Raises what the screen posted, as the next frame would.
    void Dispatch() { engine.host().DispatchPosted(engine); }

    // The screen is built from this engine's host, so the engine has to be declared, and thus
    // constructed, before it.
    Engine engine;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    SettingsScreenStore screen{engine.host()};
    std::vector<std::string> posted;
};

TEST_F(SettingsScreenStoreTest, EveryKeyReachesTheWallpaperInItsKindInOneEdit) {
    // The wallpaper's own settings component re-reads each key when told it changed; a
    // value stored in the wrong kind would read as its default and the field not move.
    AndroidPreferences* prefs =
        engine.scene().CreateObject("prefs")->AddComponent<AndroidPreferences>();
    // Colours are stored as signed 32-bit ARGB. Opaque red, 0xFFFF0000, is 4294901760 unsigned,
    // and less 2^32 that is -65536, the number expected in the call below.
    const auto red = static_cast<std::int32_t>(0xFFFF0000u);
    const std::int32_t gradients[] = {3, 17, 40};
    const std::int32_t behaviours[] = {11};
    const std::int32_t textures[] = {0, 8};

    // Each value differs from the key's change default, so a value stored in another kind
    // (read back as that default) would leave the check false. The two switches whose
    // change default is true while their field loads false are primed to true first.
    struct Case {
        const SettingKey& key;
        // Functions, because the table is built before any row runs; each write has to happen
        // between the clearing of the logs and the checks.
        std::function<void()> write;
        std::string call;
        // Asked after the change was dispatched: whether the wallpaper's own field, or the store
        // for the desktop's keys, holds the new value.
        std::function<bool()> reached;
        std::function<void()> prime = [] {};
    };
    const Case cases[] = {
        {setting::kFps, [&] { screen.WriteDecimal(setting::kFps, 24); }, "string FPS_key=24",
         [&] { return prefs->fps == 24 && engine.targetFrameRate() == 24; }},
        {setting::kRandomTimer, [&] { screen.WriteDecimal(setting::kRandomTimer, 600); },
         "string RandomTimer_key=600", [&] { return prefs->randomTimer == 600; }},
        {setting::kRandomColorGradient,
         [&] { screen.WriteBool(setting::kRandomColorGradient, true); },
         "bool RandomColorGradient_key=true", [&] { return prefs->randomColorGradient; }},
        {setting::kRandomBehavior, [&] { screen.WriteBool(setting::kRandomBehavior, true); },
         "bool RandomBehavior_key=true", [&] { return prefs->randomBehavior; }},
        {setting::kRandomParticle, [&] { screen.WriteBool(setting::kRandomParticle, true); },
         "bool RandomParticle_key=true", [&] { return prefs->randomParticle; }},
        {setting::kOpenSettings, [&] { screen.WriteBool(setting::kOpenSettings, false); },
         "bool OpenSettings_key=false", [&] { return !prefs->openSettings; }},
        {setting::kLongOpenSettings, [&] { screen.WriteBool(setting::kLongOpenSettings, true); },
         "bool LongOpenSettings_key=true", [&] { return prefs->longOpenSettings; }},
        {setting::kCameraGyroMove, [&] { screen.WriteBool(setting::kCameraGyroMove, false); },
         "bool CameraGyroMove_key=false", [&] { return !prefs->cameraGyroMove; }},
        {setting::kCameraMove, [&] { screen.WriteBool(setting::kCameraMove, false); },
         "bool CameraMove_key=false", [&] { return !prefs->cameraMove; },
         [&] { prefs->cameraMove = true; }},
        {setting::kOptimiseFps, [&] { screen.WriteBool(setting::kOptimiseFps, true); },
         "bool OptimiseFPS_key=true", [&] { return prefs->optimiseFPS; }},
        {setting::kCameraGyroMoveAuto,
         [&] { screen.WriteBool(setting::kCameraGyroMoveAuto, false); },
         "bool CameraGyroMoveAuto_key=false", [&] { return !prefs->cameraGyroMoveAuto; },
         [&] { prefs->cameraGyroMoveAuto = true; }},
        {setting::kGyroPower, [&] { screen.WriteDecimal(setting::kGyroPower, 4); },
         "string GyroPower_key=4", [&] { return prefs->gyroPower == 4; }},
        {setting::kCameraPower, [&] { screen.WriteDecimal(setting::kCameraPower, 0); },
         "string CameraPower_key=0", [&] { return prefs->cameraPower == 0; }},
        {setting::kSimulationSpeed, [&] { screen.WriteDecimal(setting::kSimulationSpeed, 6); },
         "string SimulationSpeed_key=6", [&] { return prefs->simulationSpeed == 6; }},
        {setting::kBackgroundColor, [&] { screen.WriteColor(setting::kBackgroundColor, red); },
         "int BackgroundColor_key=-65536",
         [&] {
             // -65536 is 0xFFFF0000 again: alpha and red are 255, green and blue 0, which scale to
             // 1, 0, 0 and an alpha of 1.
             return prefs->backgoundColor == RgbaF{1, 0, 0, 1};
         }},
        {setting::kColorGradient, [&] { screen.WriteDecimal(setting::kColorGradient, 12); },
         "string ColorGradient_key=12", [&] { return prefs->colorGradient == 12; }},
        {setting::kParticleType, [&] { screen.WriteDecimal(setting::kParticleType, 7); },
         "string ParticleType_key=7", [&] { return prefs->particleType == 7; }},
        {setting::kBehaviorType, [&] { screen.WriteDecimal(setting::kBehaviorType, -1); },
         "string BehaviorType_key=-1", [&] { return prefs->behaviorType == -1; }},
        {setting::kRandomColorGradientList,
         [&] { screen.WriteList(setting::kRandomColorGradientList, gradients); },
         "string RandomColorGradientList_key=3,17,40",
         [&] {
             // The component keeps list entries as text, split at the commas, so the comparison is
             // with strings and not numbers.
             return prefs->randomColorGradientList == std::vector<std::string>{"3", "17", "40"};
         }},
        {setting::kRandomBehaviorList,
         [&] { screen.WriteList(setting::kRandomBehaviorList, behaviours); },
         "string RandomBehaviorList_key=11",
         [&] { return prefs->randomBehaviorList == std::vector<std::string>{"11"}; }},
        {setting::kRandomParticleTypeList,
         [&] { screen.WriteList(setting::kRandomParticleTypeList, textures); },
         "string RandomParticleTypeList_key=0,8",
         [&] {
             return prefs->randomParticleTypeList == std::vector<std::string>{"0", "8"};
         }},
        // The desktop's own, which its run loop reads from the store.
        {setting::kDesktopOnBattery, [&] { screen.WriteDecimal(setting::kDesktopOnBattery, 2); },
         "string DesktopOnBattery_key=2",
         [&] { return store->GetString("DesktopOnBattery_key", "") == "2"; }},
        {setting::kDesktopBatteryFps, [&] { screen.WriteDecimal(setting::kDesktopBatteryFps, 15); },
         "string DesktopBatteryFPS_key=15",
         [&] { return store->GetString("DesktopBatteryFPS_key", "") == "15"; }},
        {setting::kDesktopQuality, [&] { screen.WriteDecimal(setting::kDesktopQuality, 1); },
         "string DesktopQuality_key=1",
         [&] { return store->GetString("DesktopQuality_key", "") == "1"; }},
    };
    // A key added to kAll without a row here fails at this point, and the loop below may index
    // both by the same number.
    ASSERT_EQ(std::size(cases), setting::kAll.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.key.key));
        EXPECT_EQ(c.key.key, setting::kAll[i].key) << "cases follow the load order";
        c.prime();
        // Cleared for each row, after priming, so the exact comparisons below see this write
        // alone.
        store->calls.clear();
        posted.clear();
        c.write();
        // One start and one finish around one value of the right kind; any extra call would fail
        // the comparison.
        EXPECT_EQ(store->calls, (std::vector<std::string>{"start", c.call, "finish"}));
        // The write merely queues the key. The component re-reads the value when the event is
        // raised, so the field is checked after this.
        Dispatch();
        EXPECT_EQ(posted, std::vector<std::string>{std::string(c.key.key)});
        EXPECT_TRUE(c.reached());
    }
}

TEST_F(SettingsScreenStoreTest, TheKeysAreTheWallpapersOwnThenTheDesktops) {
    // Used for its key names alone; it is not part of a scene and loads nothing.
    const AndroidPreferences prefs;
    // In the order of kAll, which the loop compares by position. The last three are spelled out
    // because the run loop reads them and the component has no field for them.
    const std::string keys[] = {
        prefs.fps_key,
        prefs.randomTimer_key,
        prefs.randomColorGradient_key,
        prefs.randomBehavior_key,
        prefs.randomParticle_key,
        prefs.openSettings_key,
        prefs.longOpenSettings_key,
        prefs.cameraGyroMove_key,
        prefs.cameraMove_key,
        prefs.optimiseFPS_key,
        prefs.cameraGyroMoveAuto_key,
        prefs.gyroPower_key,
        prefs.cameraPower_key,
        prefs.simulationSpeed_key,
        prefs.backgroundColor_key,
        prefs.colorGradient_key,
        prefs.particleType_key,
        prefs.behaviorType_key,
        prefs.randomColorGradientList_key,
        prefs.randomBehaviorList_key,
        prefs.randomParticleTypeList_key,
        "DesktopOnBattery_key",
        "DesktopBatteryFPS_key",
        "DesktopQuality_key",
    };
    ASSERT_EQ(std::size(keys), setting::kAll.size());
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(setting::kAll[i].key, keys[i]);
}

// The kind is checked before the edit begins, so a wrong call leaves neither a half-open edit nor
// a posted key behind.
TEST_F(SettingsScreenStoreTest, AKeyOfAnotherKindIsRefusedAndNothingIsWritten) {
    const std::int32_t one[] = {1};
    // The rate is kept as a decimal string, so writing it as a bool would store something the
    // wallpaper cannot read as a rate.
    EXPECT_THROW(screen.WriteBool(setting::kFps, true), std::logic_error);
    EXPECT_THROW(screen.WriteDecimal(setting::kOpenSettings, 1), std::logic_error);
    EXPECT_THROW(screen.WriteDecimal(setting::kBackgroundColor, 1), std::logic_error);
    EXPECT_THROW(screen.WriteColor(setting::kColorGradient, 1), std::logic_error);
    EXPECT_THROW(screen.WriteList(setting::kFps, one), std::logic_error);
    EXPECT_THROW(screen.WriteDecimal(setting::kRandomBehaviorList, 1), std::logic_error);
    EXPECT_THROW(screen.ReadBool(setting::kFps), std::logic_error);
    EXPECT_THROW(screen.ReadText(setting::kBackgroundColor), std::logic_error);
    // The wallpaper could pick nothing from an empty candidate list.
    EXPECT_THROW(screen.WriteList(setting::kRandomBehaviorList, {}), std::invalid_argument);
    // Not even a "start" was logged, so each refusal came before the store was touched.
    EXPECT_TRUE(store->calls.empty());
    Dispatch();
    EXPECT_TRUE(posted.empty());
}

// After a failed finish the value stays staged in the store and the screen remembers its key. The
// next good finish commits both values, and both keys must then be announced, or the wallpaper
// would run on with the old rate.
TEST_F(SettingsScreenStoreTest, AFailedWriteIsPostedWithTheNextOneThatSucceeds) {
    store->failNextFinish = true;
    EXPECT_THROW(screen.WriteDecimal(setting::kFps, 30), std::runtime_error);
    Dispatch();
    EXPECT_TRUE(posted.empty()) << "nothing changed for the wallpaper yet";

    screen.WriteBool(setting::kOptimiseFps, true);
    Dispatch();
    // The key of the failed write comes first, in the order the writes were made.
    EXPECT_EQ(posted, (std::vector<std::string>{"FPS_key", "OptimiseFPS_key"}));
    // The 30 was never written again; it was committed by the finish of the second write.
    EXPECT_EQ(screen.ReadDecimal(setting::kFps), 30);
    EXPECT_TRUE(screen.ReadBool(setting::kOptimiseFps));
}

TEST_F(SettingsScreenStoreTest, ReadsGiveTheStoredValueOrTheLoadDefault) {
    // Nothing is stored yet, so these are the defaults used on loading.
    EXPECT_EQ(screen.ReadDecimal(setting::kFps), 60);
    EXPECT_EQ(screen.ReadDecimal(setting::kRandomTimer), 86400);
    EXPECT_TRUE(screen.ReadBool(setting::kOpenSettings));
    EXPECT_TRUE(screen.ReadBool(setting::kCameraGyroMove));
    EXPECT_FALSE(screen.ReadBool(setting::kOptimiseFps));
    // Opaque, with 0x22 in the blue byte and nothing in red or green.
    EXPECT_EQ(screen.ReadColor(setting::kBackgroundColor), static_cast<std::int32_t>(0xFF000022u));
    EXPECT_EQ(screen.ReadList(setting::kRandomColorGradientList)->size(), 41u);
    EXPECT_EQ(screen.ReadList(setting::kRandomParticleTypeList),
              (std::vector<std::int32_t>{0, 1, 2, 3}));

    // Written past the screen, as another program would, so kinds and texts it would refuse can be
    // stored.
    store->StartEditing();
    store->SetString("FPS_key", " 45 ");       // what the wallpaper also accepts
    store->SetString("GyroPower_key", "lots"); // what another program might write
    store->SetInt("SimulationSpeed_key", 2);   // another kind: reads as the default
    store->SetString("RandomBehaviorList_key", "1,x");
    store->FinishEditing();
    EXPECT_EQ(screen.ReadDecimal(setting::kFps), 45);
    // Text that is not a number gives no value instead of the default, so a caller can tell a bad
    // value from a missing one; ReadText below still returns it as stored.
    EXPECT_EQ(screen.ReadDecimal(setting::kGyroPower), std::nullopt);
    EXPECT_EQ(screen.ReadText(setting::kGyroPower), "lots");
    // An int under a key read as a string counts as absent, so the result is the default 3 and not
    // the stored 2.
    EXPECT_EQ(screen.ReadDecimal(setting::kSimulationSpeed), 3);
    // One entry that does not parse spoils the whole list; the valid 1 is not returned alone.
    EXPECT_EQ(screen.ReadList(setting::kRandomBehaviorList), std::nullopt);
}

TEST_F(SettingsScreenStoreTest, ListsParseAsTheWallpaperParsesTheirEntries) {
    struct Case {
        const char* text;
        std::optional<std::vector<std::int32_t>> entries;
    };
    // Blanks and signs before a number are accepted. An empty text, an empty entry at either end
    // or in the middle, and another separator all give no list, as does 4294967296, which is 2^32
    // and does not fit the 32-bit entries.
    const Case cases[] = {
        {"0,1,2", std::vector<std::int32_t>{0, 1, 2}},
        {"7", std::vector<std::int32_t>{7}},
        {"2, 5", std::vector<std::int32_t>{2, 5}}, // the wallpaper allows the blank too
        {"-1,+3", std::vector<std::int32_t>{-1, 3}},
        {"", std::nullopt},
        {"1,,2", std::nullopt},
        {"1,", std::nullopt},
        {",1", std::nullopt},
        {"1;2", std::nullopt},
        {"4294967296", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SettingsScreenStore::ParseList(c.text), c.entries);
    }
    const std::int32_t entries[] = {0, 12, -3};
    // Written without blanks and with the sign kept, a form ParseList reads back.
    EXPECT_EQ(SettingsScreenStore::FormatList(entries), "0,12,-3");
}

TEST_F(SettingsScreenStoreTest, ResetAsksTheWallpaperToForgetEverySetting) {
    std::vector<std::string> events;
    // The listener refers to a local vector, so it is removed again before the test ends; the
    // fixture's TearDown clears the other event only.
    engine.host().onCustomEventReceived.Add(this, "record",
                                            [&](const std::string& name, const std::string& data) {
                                                events.push_back(name + "|" + data);
                                            });
    screen.Reset();
    EXPECT_TRUE(store->calls.empty()) << "the wallpaper deletes, not the screen";
    Dispatch();
    // Name and data are joined by a bar, so nothing after it means the event carried no data. It
    // arrives with Dispatch, like a changed key.
    EXPECT_EQ(events, std::vector<std::string>{"reset|"});
    engine.host().onCustomEventReceived.RemoveAll(this);
}

} // namespace
} // namespace wp
