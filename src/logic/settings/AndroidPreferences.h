// The wallpaper's current settings: one process-wide component that loads every setting
// from the host preference store, hands over to the scene manager, re-reads a single
// preference when the host reports it changed, and writes back what the theme rotation picks.
#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/host/PreferenceKeyTable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class AndroidPreferences : public Component {
    WP_COMPONENT(AndroidPreferences)
public:
    // Preference keys (the table's texts); the settings screen stores each setting under the
    // same text, and a scene may author others.
    std::string fps_key{setting::kFps.key};
    std::string longOpenSettings_key{setting::kLongOpenSettings.key};
    std::string openSettings_key{setting::kOpenSettings.key};
    std::string optimiseFPS_key{setting::kOptimiseFps.key};
    std::string cameraMove_key{setting::kCameraMove.key};
    std::string cameraGyroMove_key{setting::kCameraGyroMove.key};
    std::string gyroPower_key{setting::kGyroPower.key};
    std::string cameraGyroMoveAuto_key{setting::kCameraGyroMoveAuto.key};
    std::string cameraPower_key{setting::kCameraPower.key};
    std::string randomTimer_key{setting::kRandomTimer.key};
    std::string randomColorGradient_key{setting::kRandomColorGradient.key};
    std::string randomBehavior_key{setting::kRandomBehavior.key};
    std::string randomParticle_key{setting::kRandomParticle.key};
    std::string simulationSpeed_key{setting::kSimulationSpeed.key};
    std::string colorGradient_key{setting::kColorGradient.key};
    std::string backgroundColor_key{setting::kBackgroundColor.key};
    std::string particleType_key{setting::kParticleType.key};
    std::string behaviorType_key{setting::kBehaviorType.key};
    std::string randomColorGradientList_key{setting::kRandomColorGradientList.key};
    std::string randomBehaviorList_key{setting::kRandomBehaviorList.key};
    std::string randomParticleTypeList_key{setting::kRandomParticleTypeList.key};

    std::int32_t randomTimer = 0; // seconds between random theme changes
    bool randomWallpaper = false; // has no key; stays false
    bool randomColorGradient = false;
    bool randomBehavior = false;
    bool randomParticle = false;
    bool openSettings = false;       // a multi-tap opens the settings screen
    bool longOpenSettings = false;   // slow triple tap instead of quick double tap
    bool cameraGyroMove = true;      // the camera follows the device tilt
    bool cameraMove = false;         // kept current, read by nothing
    bool optimiseFPS = false;        // the frame-rate governor is active
    std::int32_t fps = 0;            // frame-rate target
    bool cameraGyroMoveAuto = false; // the automatic sway is on
    std::int32_t gyroPower = 0;      // tilt strength step, 0..4
    std::int32_t cameraPower = 0;    // sway strength step, 0..4
    std::int32_t particleType = 0;
    std::int32_t behaviorType = 0;
    std::int32_t colorGradient = 0;
    std::int32_t simulationSpeed = 0;
    std::vector<std::string> randomColorGradientList; // candidates, as text
    std::vector<std::string> randomBehaviorList;
    std::vector<std::string> randomParticleTypeList;
    RgbaF backgoundColor{};

    static Ref<AndroidPreferences> _instance;

    // The stored component, else the first in the scene, else a new one on "_pref".
    static AndroidPreferences& instance();
    // Whether a live component is stored; neither searches nor creates.
    static bool isActive();

    // Loads every setting, then runs Manager::instance().Init(). A decimal value that does
    // not parse stops the load at its key with std::invalid_argument: the fields before it
    // keep their new values, the later ones their old values, the manager is not run.
    void Init();

    // Store the value in its field and under its key as decimal text; nothing is applied.
    void SetBehaviorType(std::int32_t b);
    void SetColorGradientType(std::int32_t g);
    void SetParticleType(std::int32_t p);

    // "FF" + hex, parsed as 32 hexadecimal bits; more than six digits is an error.
    static std::int32_t HexToInt(std::string_view hex);
    // Bytes 16..23, 8..15, 0..7 as red, green, blue; alpha 255.
    static Rgba8 ToColor(std::int32_t v);
    static RgbaF HexToColor(std::string_view hex);
    // 0xAARRGGBB as a signed integer.
    static std::int32_t ColorToInt(Rgba8 c);

    void LiveWallpaperOnPreferenceChanged(const std::string& key);
    void LiveWallpaper_CustomEventReceived(const std::string& eventName,
                                           const std::string& eventData);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
