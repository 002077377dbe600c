// The one table of the wallpaper's preference keys: each key's text, its kind, the default
// the wallpaper loads when it holds nothing, the range of values it takes and what it sets.
// The settings component takes its key texts and load defaults from it, the preference file
// and `wallpaper prefs` check by it, and the settings screen writes by it. The texts are in
// stored files and on phones: never change one. A new key is one constant here and one
// entry of kAll. Standard library only.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

namespace wp {

enum class SettingKind {
    DecimalText,  // a string holding a decimal integer
    Bool,         // a stored true/false value
    IntegerColor, // a signed 32-bit int laid out as 0xAARRGGBB
    CommaList,    // a string of decimal integers separated by ","
};

inline const char* SettingKindName(SettingKind kind) {
    switch (kind) {
    case SettingKind::DecimalText:
        return "decimal text";
    case SettingKind::Bool:
        return "bool";
    case SettingKind::IntegerColor:
        return "integer colour";
    case SettingKind::CommaList:
        return "comma list";
    }
    return "unknown";
}

// The values a setting takes, both ends included.
struct SettingRange {
    std::int32_t min;
    std::int32_t max;

    bool Contains(std::int32_t value) const { return value >= min && value <= max; }
};

inline constexpr SettingRange kAnyInt32{INT32_MIN, INT32_MAX};

struct SettingKey {
    std::string_view key;
    SettingKind kind;
    // What the wallpaper loads when the key holds no value, in the key's kind.
    std::string_view defaultText = {}; // DecimalText, CommaList
    bool defaultBool = false;          // Bool
    std::int32_t defaultInt = 0;       // IntegerColor
    // DecimalText: the value; CommaList: each entry. Other kinds take any value.
    SettingRange range = kAnyInt32;
    std::string_view summary = {}; // what it sets, for listings
};

namespace setting {
inline constexpr SettingKey kFps{.key = "FPS_key",
                                 .kind = SettingKind::DecimalText,
                                 .defaultText = "60",
                                 .range = {1, 240},
                                 .summary = "frame-rate limit, frames per second"};
inline constexpr SettingKey kRandomTimer{.key = "RandomTimer_key",
                                         .kind = SettingKind::DecimalText,
                                         .defaultText = "86400",
                                         .range = {0, INT32_MAX},
                                         .summary =
                                             "seconds between random themes (0: every frame)"};
inline constexpr SettingKey kRandomColorGradient{.key = "RandomColorGradient_key",
                                                 .kind = SettingKind::Bool,
                                                 .summary = "random themes change the gradient"};
inline constexpr SettingKey kRandomBehavior{.key = "RandomBehavior_key",
                                            .kind = SettingKind::Bool,
                                            .summary = "random themes change the shape"};
inline constexpr SettingKey kRandomParticle{.key = "RandomParticle_key",
                                            .kind = SettingKind::Bool,
                                            .summary = "random themes change the texture"};
inline constexpr SettingKey kOpenSettings{.key = "OpenSettings_key",
                                          .kind = SettingKind::Bool,
                                          .defaultBool = true,
                                          .summary = "taps open the settings"};
inline constexpr SettingKey kLongOpenSettings{.key = "LongOpenSettings_key",
                                              .kind = SettingKind::Bool,
                                              .summary = "slow triple tap instead of a double tap"};
inline constexpr SettingKey kCameraGyroMove{.key = "CameraGyroMove_key",
                                            .kind = SettingKind::Bool,
                                            .defaultBool = true,
                                            .summary = "tilt with the device"};
inline constexpr SettingKey kCameraMove{.key = "CameraMove_key",
                                        .kind = SettingKind::Bool,
                                        .summary = "camera-move option (stored, unused)"};
inline constexpr SettingKey kOptimiseFps{.key = "OptimiseFPS_key",
                                         .kind = SettingKind::Bool,
                                         .summary = "lower the frame rate while a finger is down"};
inline constexpr SettingKey kCameraGyroMoveAuto{
    .key = "CameraGyroMoveAuto_key", .kind = SettingKind::Bool, .summary = "automatic sway"};
inline constexpr SettingKey kGyroPower{.key = "GyroPower_key",
                                       .kind = SettingKind::DecimalText,
                                       .defaultText = "2",
                                       .range = {0, 4},
                                       .summary = "tilt strength step"};
inline constexpr SettingKey kCameraPower{.key = "CameraPower_key",
                                         .kind = SettingKind::DecimalText,
                                         .defaultText = "2",
                                         .range = {0, 4},
                                         .summary = "sway strength step"};
inline constexpr SettingKey kSimulationSpeed{.key = "SimulationSpeed_key",
                                             .kind = SettingKind::DecimalText,
                                             .defaultText = "3",
                                             .range = {0, 6},
                                             .summary = "speed step"};
// 0xFF000022, a deep navy.
inline constexpr SettingKey kBackgroundColor{.key = "BackgroundColor_key",
                                             .kind = SettingKind::IntegerColor,
                                             .defaultInt = -16777182,
                                             .summary = "background colour"};
inline constexpr SettingKey kColorGradient{.key = "ColorGradient_key",
                                           .kind = SettingKind::DecimalText,
                                           .defaultText = "0",
                                           .range = {0, 40},
                                           .summary = "trail gradient"};
inline constexpr SettingKey kParticleType{.key = "ParticleType_key",
                                          .kind = SettingKind::DecimalText,
                                          .defaultText = "0",
                                          .range = {0, 11},
                                          .summary = "trail texture"};
inline constexpr SettingKey kBehaviorType{.key = "BehaviorType_key",
                                          .kind = SettingKind::DecimalText,
                                          .defaultText = "0",
                                          .range = {0, 11},
                                          .summary = "shape"};
inline constexpr SettingKey kRandomColorGradientList{
    .key = "RandomColorGradientList_key",
    .kind = SettingKind::CommaList,
    .defaultText = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,"
                   "29,30,31,32,33,34,35,36,37,38,39,40",
    .range = {0, 40},
    .summary = "gradients the random theme picks from"};
inline constexpr SettingKey kRandomBehaviorList{.key = "RandomBehaviorList_key",
                                                .kind = SettingKind::CommaList,
                                                .defaultText = "0,1,2,3,4,5,6,7,8,9,10,11",
                                                .range = {0, 11},
                                                .summary = "shapes it picks from"};
inline constexpr SettingKey kRandomParticleTypeList{.key = "RandomParticleTypeList_key",
                                                    .kind = SettingKind::CommaList,
                                                    .defaultText = "0,1,2,3",
                                                    .range = {0, 11},
                                                    .summary = "textures it picks from"};

// The desktop host's own: what the desktop background does on battery. A phone's file
// holds neither, and runs as usual.
inline constexpr SettingKey kDesktopOnBattery{
    .key = "DesktopOnBattery_key",
    .kind = SettingKind::DecimalText,
    .defaultText = "0",
    .range = {0, 2},
    .summary = "on battery: 0 run as usual, 1 lower the frame rate, 2 pause"};
inline constexpr SettingKey kDesktopBatteryFps{.key = "DesktopBatteryFPS_key",
                                               .kind = SettingKind::DecimalText,
                                               .defaultText = "30",
                                               .range = {1, 240},
                                               .summary = "frame-rate limit on battery"};
// The program's and the web page's: how finely frames are drawn.
inline constexpr SettingKey kDesktopQuality{
    .key = "DesktopQuality_key",
    .kind = SettingKind::DecimalText,
    .defaultText = "0",
    .range = {0, 2},
    .summary = "drawing quality: 0 automatic, 1 battery saver, 2 best"};

// Every setting: first the wallpaper's own, in the order it loads them, then those of
// the desktop host.
inline constexpr std::array kAll = {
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
    kDesktopOnBattery,
    kDesktopBatteryFps,
    kDesktopQuality,
};
} // namespace setting

} // namespace wp
