#include "prefs/PreferenceKeys.h"

#include "settings/AndroidPreferences.h"
#include "settings/NumberText.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace wp {

namespace {

constexpr std::array<const char*, 6> kKindNames = {"decimal", "bool",   "color",
                                                   "list",    "string", "int"};

bool IsHexDigits(std::string_view s) {
    for (char c : s) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return !s.empty();
}

[[noreturn]] void Refuse(const std::string& reason) {
    throw std::invalid_argument(reason);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::int32_t ParseDecimal(std::string_view text) {
    try {
        return ParseDecimalInt32(text);
    } catch (const std::invalid_argument&) {
        Refuse(Quoted(text) + " is not a decimal integer within 32 bits (an optional sign and "
                              "digits, e.g. 60 or -3)");
    }
}

bool ParseBool(std::string_view text) {
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    Refuse(Quoted(text) + " is not a boolean (true or false)");
}

std::int32_t ParseColor(std::string_view typed) {
    const std::string_view text = TrimSpace(typed);
    const auto hexBits = [](std::string_view digits) {
        return static_cast<std::int32_t>(std::stoul(std::string(digits), nullptr, 16));
    };
    if (text.starts_with('#')) {
        if (text.size() == 7 && IsHexDigits(text.substr(1)))
            return hexBits("FF" + std::string(text.substr(1)));
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        if (text.size() == 10 && IsHexDigits(text.substr(2)))
            return hexBits(text.substr(2));
    } else if (text.size() == 6 && IsHexDigits(text)) {
        return hexBits("FF" + std::string(text));
    } else {
        try {
            return ParseDecimalInt32(text);
        } catch (const std::invalid_argument&) {
        }
    }
    Refuse(Quoted(typed) + " is not a colour (#RRGGBB, RRGGBB, 0xAARRGGBB or a signed 32-bit "
                           "decimal integer)");
}

std::string ParseList(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t index = 0;; ++index) {
        const std::size_t comma = text.find(',', start);
        const std::string_view entry = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        try {
            ParseDecimalInt32(entry);
        } catch (const std::invalid_argument&) {
            Refuse("entry " + std::to_string(index + 1) + " (" + Quoted(entry) + ") of " +
                   Quoted(text) +
                   " is not a decimal integer within 32 bits; a list is "
                   "decimal integers separated by commas, e.g. 0,3,7");
        }
        if (comma == std::string_view::npos)
            return std::string(text);
        start = comma + 1;
    }
}

std::vector<PreferenceKey> BuildKeys() {
    // The key texts are the settings component's own, so the two can never disagree.
    const AndroidPreferences k;
    using K = PreferenceKind;
    const std::string allGradients =
        "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
        "31,32,33,34,35,36,37,38,39,40";
    return {
        {k.fps_key, K::Decimal, std::string("60"), "frame-rate target, frames per second"},
        {k.randomTimer_key, K::Decimal, std::string("86400"),
         "seconds between random theme changes"},
        {k.randomColorGradient_key, K::Bool, false, "theme rotation changes the gradient"},
        {k.randomBehavior_key, K::Bool, false, "theme rotation changes the behaviour"},
        {k.randomParticle_key, K::Bool, false, "theme rotation changes the particle texture"},
        {k.openSettings_key, K::Bool, true, "a multi-tap opens the settings"},
        {k.longOpenSettings_key, K::Bool, false, "the multi-tap is a slow triple tap"},
        {k.cameraGyroMove_key, K::Bool, true, "the camera follows the device tilt"},
        {k.cameraMove_key, K::Bool, false, "camera-move option (read by nothing)"},
        {k.optimiseFPS_key, K::Bool, false, "lower the frame rate while a finger is down"},
        {k.cameraGyroMoveAuto_key, K::Bool, false, "automatic camera sway"},
        {k.gyroPower_key, K::Decimal, std::string("2"), "tilt strength step, 0..4"},
        {k.cameraPower_key, K::Decimal, std::string("2"), "sway strength step, 0..4"},
        {k.simulationSpeed_key, K::Decimal, std::string("3"), "simulation speed step"},
        {k.backgroundColor_key, K::Color, AndroidPreferences::HexToInt("000022"),
         "background colour"},
        {k.colorGradient_key, K::Decimal, std::string("0"), "trail gradient, 0..40"},
        {k.particleType_key, K::Decimal, std::string("0"), "particle texture"},
        {k.behaviorType_key, K::Decimal, std::string("0"), "behaviour (shape), 0..11"},
        {k.randomColorGradientList_key, K::List, allGradients, "gradients the rotation picks from"},
        {k.randomBehaviorList_key, K::List, std::string("0,1,2,3,4,5,6,7,8,9,10,11"),
         "behaviours the rotation picks from"},
        {k.randomParticleTypeList_key, K::List, std::string("0,1,2,3"),
         "particle textures the rotation picks from"},
    };
}

} // namespace

const char* PreferenceKindName(PreferenceKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<PreferenceKind> ParsePreferenceKind(std::string_view text) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (text == kKindNames[i])
            return static_cast<PreferenceKind>(i);
    }
    return std::nullopt;
}

std::string PreferenceKindNames() {
    std::string names;
    for (const char* name : kKindNames) {
        if (!names.empty())
            names += ", ";
        names += name;
    }
    return names;
}

std::span<const PreferenceKey> PreferenceKeys() {
    static const std::vector<PreferenceKey> keys = BuildKeys();
    return keys;
}

const PreferenceKey* FindPreferenceKey(std::string_view name) {
    for (const PreferenceKey& key : PreferenceKeys()) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

PreferenceValue ParsePreferenceText(PreferenceKind kind, std::string_view text) {
    switch (kind) {
    case PreferenceKind::Decimal:
        return std::to_string(ParseDecimal(text));
    case PreferenceKind::Bool:
        return ParseBool(text);
    case PreferenceKind::Color:
        return ParseColor(text);
    case PreferenceKind::List:
        return ParseList(text);
    case PreferenceKind::String:
        return std::string(text);
    case PreferenceKind::Int:
        return ParseDecimal(text);
    }
    Refuse("unknown kind");
}

bool HoldsPreferenceKind(const PreferenceValue& value, PreferenceKind kind) {
    switch (kind) {
    case PreferenceKind::Decimal:
    case PreferenceKind::List:
    case PreferenceKind::String:
        return std::holds_alternative<std::string>(value);
    case PreferenceKind::Bool:
        return std::holds_alternative<bool>(value);
    case PreferenceKind::Color:
    case PreferenceKind::Int:
        return std::holds_alternative<std::int32_t>(value);
    }
    return false;
}

std::string FormatPreferenceValue(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, float>) {
                char buf[32];
                const auto result = std::to_chars(buf, buf + sizeof buf, v);
                return std::string(buf, result.ptr);
            } else if constexpr (std::is_same_v<T, std::set<std::string>>) {
                std::string text = "{";
                for (const std::string& member : v) {
                    if (text.size() > 1)
                        text += ", ";
                    text += member;
                }
                return text + "}";
            } else {
                return std::to_string(v);
            }
        },
        value);
}

} // namespace wp
