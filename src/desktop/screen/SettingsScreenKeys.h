// The preference keys the settings screen writes, each with the kind it is stored in and
// the default the wallpaper loads when the key holds nothing. Standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace wp {

enum class SettingKind {
    DecimalText,  // a string holding a decimal integer
    Bool,         // a stored true/false value
    IntegerColor, // a signed 32-bit int laid out as 0xAARRGGBB
    CommaList,    // a string of decimal integers separated by ","
};

const char* SettingKindName(SettingKind kind);

struct SettingKey {
    std::string_view key;
    SettingKind kind;
    // What the wallpaper loads when the key holds no value, in the key's kind.
    std::string_view defaultText = {}; // DecimalText, CommaList
    bool defaultBool = false;          // Bool
    std::int32_t defaultInt = 0;       // IntegerColor
};

namespace setting {
inline constexpr SettingKey kFps{"FPS_key", SettingKind::DecimalText, "60"};
inline constexpr SettingKey kRandomTimer{"RandomTimer_key", SettingKind::DecimalText, "86400"};
inline constexpr SettingKey kRandomColorGradient{"RandomColorGradient_key", SettingKind::Bool};
inline constexpr SettingKey kRandomBehavior{"RandomBehavior_key", SettingKind::Bool};
inline constexpr SettingKey kRandomParticle{"RandomParticle_key", SettingKind::Bool};
inline constexpr SettingKey kOpenSettings{"OpenSettings_key", SettingKind::Bool, {}, true};
inline constexpr SettingKey kLongOpenSettings{"LongOpenSettings_key", SettingKind::Bool};
inline constexpr SettingKey kCameraGyroMove{"CameraGyroMove_key", SettingKind::Bool, {}, true};
inline constexpr SettingKey kCameraMove{"CameraMove_key", SettingKind::Bool};
inline constexpr SettingKey kOptimiseFps{"OptimiseFPS_key", SettingKind::Bool};
inline constexpr SettingKey kCameraGyroMoveAuto{"CameraGyroMoveAuto_key", SettingKind::Bool};
inline constexpr SettingKey kGyroPower{"GyroPower_key", SettingKind::DecimalText, "2"};
inline constexpr SettingKey kCameraPower{"CameraPower_key", SettingKind::DecimalText, "2"};
inline constexpr SettingKey kSimulationSpeed{"SimulationSpeed_key", SettingKind::DecimalText, "3"};
// 0xFF000022, a deep navy.
inline constexpr SettingKey kBackgroundColor{
    "BackgroundColor_key", SettingKind::IntegerColor, {}, false, -16777182};
inline constexpr SettingKey kColorGradient{"ColorGradient_key", SettingKind::DecimalText, "0"};
inline constexpr SettingKey kParticleType{"ParticleType_key", SettingKind::DecimalText, "0"};
inline constexpr SettingKey kBehaviorType{"BehaviorType_key", SettingKind::DecimalText, "0"};
inline constexpr SettingKey kRandomColorGradientList{
    "RandomColorGradientList_key", SettingKind::CommaList,
    "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    "33,34,35,36,37,38,39,40"};
inline constexpr SettingKey kRandomBehaviorList{"RandomBehaviorList_key", SettingKind::CommaList,
                                                "0,1,2,3,4,5,6,7,8,9,10,11"};
inline constexpr SettingKey kRandomParticleTypeList{"RandomParticleTypeList_key",
                                                    SettingKind::CommaList, "0,1,2,3"};

// Every setting, in the order the wallpaper loads them.
inline constexpr std::array<SettingKey, 21> kAll = {
    kFps,
    kRandomTimer,
    kRandomColorGradient,
    kRandomBehavior,
    kRandomParticle,
    kOpenSettings,
    kLongOpenSettings,
    kCameraGyroMove,
    kCameraMove,
    kOptimiseFps,
    kCameraGyroMoveAuto,
    kGyroPower,
    kCameraPower,
    kSimulationSpeed,
    kBackgroundColor,
    kColorGradient,
    kParticleType,
    kBehaviorType,
    kRandomColorGradientList,
    kRandomBehaviorList,
    kRandomParticleTypeList,
};
} // namespace setting

} // namespace wp
