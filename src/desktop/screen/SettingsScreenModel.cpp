/*
 * Describes the settings screen as constant tables and converts between what its widgets show and
 * what the preference store holds. kItems ties each setting's key to a section, a widget, its
 * words and, where needed, one of the option tables above it; a page's section bits then pick rows
 * from it. Labels and help pass through a lookup that swaps in other words on a device without a
 * tilt sensor. ApplySettingEdit takes the way back: the key's kind decides how an edit is checked
 * and which store write receives it. The tables are static, so pointers and spans into them stay
 * valid.
 */
#include "desktop/screen/SettingsScreenModel.h"

#include "desktop/screen/SettingsScreenStore.h"
#include "scene/GradientCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace wp {

namespace {

// Behaviour b draws shape kBehaviorShape[b] of the default scene (the scene manager's
// behaviour table), so each is named after the shape the user will see.
constexpr std::array<SettingOption, 12> kBehaviours{{
    {0, "Figure eight"},
    {1, "Wave"},
    {2, "Heart"},
    {3, "Star"},
    {4, "Infinity"},
    {5, "Flower"},
    {6, "Spiral"},
    {7, "Butterfly"},
    {8, "Trefoil"},
    {9, "Rounded square"},
    {10, "Zigzag"},
    {11, "Circle"},
}};

// One per trail texture of the default scene, in its order.
constexpr std::array<SettingOption, 12> kTextures{{
    {0, "Soft glow"},
    {1, "Core and halo"},
    {2, "Double line"},
    {3, "Beads"},
    {4, "Dashes"},
    {5, "Sparkle"},
    {6, "Twisted ribbon"},
    {7, "Hollow tube"},
    {8, "Comet"},
    {9, "Lightning"},
    {10, "Chevrons"},
    {11, "Smoke"},
}};

// The scene manager's speed table: step s runs the emitter this many times as fast.
constexpr std::array<SettingOption, 7> kSpeeds{{
    {0, "0.3\u00d7"},
    {1, "0.5\u00d7"},
    {2, "0.7\u00d7"},
    {3, "1\u00d7"},
    {4, "2\u00d7"},
    {5, "2.5\u00d7"},
    {6, "3\u00d7"},
}};

// Tilt and sway strengths share five steps.
constexpr std::array<SettingOption, 5> kStrengths{{
    {0, "Subtle"},
    {1, "Soft"},
    {2, "Medium"},
    {3, "Strong"},
    {4, "Max"},
}};

// Each value is the rate itself, not a position in the table, so adding a row leaves the meaning
// of stored numbers alone. The normal limit and the battery limit both offer this table, so a
// value has to lie in the range of both keys, or ApplySettingEdit throws when it is picked.
constexpr std::array<SettingOption, 9> kFrameRates{{
    {15, "15 fps"},
    {20, "20 fps"},
    {24, "24 fps"},
    {30, "30 fps"},
    {40, "40 fps"},
    {50, "50 fps"},
    {60, "60 fps"},
    {90, "90 fps"},
    {120, "120 fps"},
}};

// The help text of kDesktopBatteryFps quotes the label of option 1, so the two have to be reworded
// together.
constexpr std::array<SettingOption, 3> kOnBattery{{
    {0, "Run as usual"},
    {1, "Lower the frame rate"},
    {2, "Pause"},
}};

constexpr std::array<SettingOption, 3> kQualityChoices{{
    {0, "Automatic"},
    {1, "Battery saver"},
    {2, "Best"},
}};

// Labels as FormatInterval writes them.
constexpr std::array<SettingOption, 12> kIntervals{{
    {60, "1 minute"},
    {300, "5 minutes"},
    {600, "10 minutes"},
    {900, "15 minutes"},
    {1800, "30 minutes"},
    {3600, "1 hour"},
    {7200, "2 hours"},
    {10800, "3 hours"},
    {21600, "6 hours"},
    {43200, "12 hours"},
    {86400, "24 hours"},
    {172800, "48 hours"},
}};

// Rows of kItems are grouped in this same order, and the two have to move together. Reset has a
// title here but no row in kItems, so SettingsScreenItemsOn finds no items for it.
constexpr std::array<SettingsScreenSectionInfo, 7> kSections{{
    {kSectionColors, "Colours"},
    {kSectionParticles, "Particles"},
    {kSectionMotion, "Motion"},
    {kSectionRandom, "Random themes"},
    {kSectionTaps, "Taps"},
    {kSectionFrameRate, "Frame rate"},
    {kSectionReset, "Reset"},
}};

using W = SettingWidget;
namespace s = setting;

// The array size has to match the rows: a larger one still compiles and leaves trailing items with
// a null key. Rows ending in {} use widgets that need no option table. The others view a table
// above, shared where two settings take the same values, as kBehaviours serves both the shape and
// the shapes to pick from.
constexpr std::array<SettingsScreenItem, 23> kItems{{
    {&s::kColorGradient,
     kSectionColors,
     W::Gradient,
     "Trail colours",
     "The gradient every trail takes over its life.",
     {}},
    {&s::kBackgroundColor,
     kSectionColors,
     W::Color,
     "Background",
     "The plain colour behind the trails.",
     {}},

    {&s::kBehaviorType, kSectionParticles, W::Choice, "Shape",
     "The figure the particles stream along.", kBehaviours},
    {&s::kParticleType, kSectionParticles, W::Choice, "Trail texture",
     "The pattern drawn along each trail.", kTextures},
    {&s::kSimulationSpeed, kSectionParticles, W::Steps, "Speed",
     "How fast the particles move; faster also shortens each trip.", kSpeeds},

    {&s::kCameraGyroMove,
     kSectionMotion,
     W::Switch,
     "Follow device tilt",
     "The view leans as the device turns.",
     {}},
    {&s::kGyroPower, kSectionMotion, W::Steps, "Tilt strength",
     "How far the view leans for a turn of the device.", kStrengths},
    {&s::kCameraGyroMoveAuto,
     kSectionMotion,
     W::Switch,
     "Sway on its own",
     "The view drifts slowly by itself.",
     {}},
    {&s::kCameraPower, kSectionMotion, W::Steps, "Sway strength", "How wide the drift swings.",
     kStrengths},

    {&s::kRandomTimer, kSectionRandom, W::Interval, "Change every",
     "Time between two random changes.", kIntervals},
    {&s::kRandomColorGradient,
     kSectionRandom,
     W::Switch,
     "Change trail colours",
     "Pick a random gradient from the ones ticked below.",
     {}},
    {&s::kRandomColorGradientList,
     kSectionRandom,
     W::GradientCandidates,
     "Gradients to pick from",
     "At least one stays ticked.",
     {}},
    {&s::kRandomBehavior,
     kSectionRandom,
     W::Switch,
     "Change shape",
     "Pick a random shape from the ones ticked below.",
     {}},
    {&s::kRandomBehaviorList, kSectionRandom, W::Candidates, "Shapes to pick from",
     "At least one stays ticked.", kBehaviours},
    {&s::kRandomParticle,
     kSectionRandom,
     W::Switch,
     "Change trail texture",
     "Pick a random texture from the ones ticked below.",
     {}},
    {&s::kRandomParticleTypeList, kSectionRandom, W::Candidates, "Textures to pick from",
     "At least one stays ticked.", kTextures},

    {&s::kOpenSettings,
     kSectionTaps,
     W::Switch,
     "Tap to open settings",
     "Tapping the wallpaper quickly opens this screen.",
     {}},
    {&s::kLongOpenSettings,
     kSectionTaps,
     W::Switch,
     "Slow triple tap",
     "Three taps up to 0.75 s apart instead of two taps up to 0.25 s apart.",
     {}},

    {&s::kFps, kSectionFrameRate, W::Choice, "Frame-rate limit",
     "The most frames drawn per second.", kFrameRates},
    {&s::kOptimiseFps,
     kSectionFrameRate,
     W::Switch,
     "Save frames while touching",
     "Draws fewer frames while a finger is down, then climbs back.",
     {}},
    {&s::kDesktopOnBattery, kSectionFrameRate, W::Choice, "On battery",
     "What the desktop background does while the computer runs on its battery.", kOnBattery},
    {&s::kDesktopBatteryFps, kSectionFrameRate, W::Choice, "Frame rate on battery",
     "The most frames drawn per second on battery, with \"Lower the frame rate\".", kFrameRates},
    {&s::kDesktopQuality, kSectionFrameRate, W::Choice, "Drawing quality",
     "Automatic draws as well as the frame rate allows; battery saver always draws the "
     "lightest frames; best always the finest, however slow.",
     kQualityChoices},
}};

// Where no sensor tilts the view, the pointer does (the desktop's stand-in), and the tilt
// settings say so.
struct PointerWording {
    // Matched by address against SettingsScreenItem::key, so both tables have to point at the same
    // key object.
    const SettingKey* key;
    std::string_view label;
    std::string_view help;
};
constexpr std::array<PointerWording, 2> kPointerWording{{
    {&s::kCameraGyroMove, "Follow the pointer",
     "The view leans as the pointer moves over the wallpaper, standing in for a device's "
     "tilt: this computer has no motion sensor."},
    {&s::kGyroPower, "Pointer strength", "How far the view leans as the pointer moves."},
}};

// Null means the item keeps its own words, either because a sensor is present or because the
// setting has nothing to do with tilt. SettingLabel and SettingHelp both ask here, so a label and
// its help text switch together.
const PointerWording* PointerWordingOf(const SettingsScreenItem& item,
                                       const SettingsScreenDevice& device) {
    if (device.tiltSensor)
        return nullptr;
    for (const PointerWording& wording : kPointerWording) {
        if (wording.key == item.key)
            return &wording;
    }
    return nullptr;
}

// Adds one part of a duration. A zero count adds nothing, and the space goes in only after an
// earlier part, so callers can pass hours, minutes and seconds without checking which are present.
void AppendUnit(std::string& text, std::int32_t count, const char* unit) {
    if (count == 0)
        return;
    if (!text.empty())
        text += ' ';
    text += std::to_string(count) + ' ' + unit + (count == 1 ? "" : "s");
}

// Returns a reference into the edit, valid only as long as the edit itself. It checks just the C++
// type: a decimal and a colour are both std::int32_t, so neither can be told from the other here.
template <class T> const T& Expect(const SettingEdit& edit) {
    const T* value = std::get_if<T>(&edit.value);
    if (value == nullptr) {
        throw std::logic_error(std::string(edit.key->key) + " takes a " +
                               SettingKindName(edit.key->kind) + ", not this value");
    }
    return *value;
}

} // namespace

std::span<const SettingsScreenSectionInfo> SettingsScreenSections() {
    return kSections;
}

std::span<const SettingsScreenItem> SettingsScreenItems() {
    return kItems;
}

std::string_view SettingLabel(const SettingsScreenItem& item, const SettingsScreenDevice& device) {
    const PointerWording* wording = PointerWordingOf(item, device);
    return wording ? wording->label : item.label;
}

std::string_view SettingHelp(const SettingsScreenItem& item, const SettingsScreenDevice& device) {
    const PointerWording* wording = PointerWordingOf(item, device);
    return wording ? wording->help : item.help;
}

std::string GradientLabel(std::int32_t index) {
    // An index outside the catalogue still gets a label, so -1 reads "Gradient -1" and the name
    // lookup is never reached with it.
    if (index < 0 || static_cast<std::size_t>(index) >= GradientCatalogue::kEntryCount)
        return "Gradient " + std::to_string(index);
    return std::string(GradientCatalogue::Name(static_cast<std::size_t>(index))) + " (" +
           std::to_string(index) + ")";
}

std::vector<const SettingsScreenItem*> SettingsScreenItemsOn(const SettingsScreenPage& page) {
    std::vector<const SettingsScreenItem*> items;
    for (const SettingsScreenItem& item : kItems) {
        // One shared bit is enough. A page with kSectionColors | kSectionTaps has the bits 1 + 16
        // = 17 and gets the two colour rows, then the two tap rows, in table order.
        if ((page.sections & item.section) != 0)
            items.push_back(&item);
    }
    return items;
}

const SettingOption* FindSettingOption(std::span<const SettingOption> options, std::int32_t value) {
    // Searches by value because values need not equal positions: 30 fps sits at index 3 of
    // kFrameRates. The result points into the caller's table, so that table has to outlive it.
    const auto it = std::find_if(options.begin(), options.end(),
                                 [value](const SettingOption& o) { return o.value == value; });
    return it != options.end() ? &*it : nullptr;
}

std::string FormatInterval(std::int32_t seconds) {
    if (seconds <= 0)
        return "every frame";
    std::string text;
    // For 5400 seconds, 5400 / 3600 gives 1 hour, the remaining 1800 / 60 gives 30 minutes, and 0
    // seconds adds nothing: "1 hour 30 minutes". Hours are the largest unit, so 172800 reads "48
    // hours".
    AppendUnit(text, seconds / 3600, "hour");
    AppendUnit(text, seconds % 3600 / 60, "minute");
    AppendUnit(text, seconds % 60, "second");
    return text;
}

std::optional<std::vector<std::int32_t>> ToggleCandidate(std::span<const std::int32_t> list,
                                                         std::int32_t value, bool on) {
    const bool present = std::find(list.begin(), list.end(), value) != list.end();
    // Covers both cases without effect: turning on a value already listed and turning off one that
    // is not.
    if (present == on)
        return std::nullopt;
    std::vector<std::int32_t> next(list.begin(), list.end());
    if (on) {
        next.push_back(value);
        return next;
    }
    // Removes every repeat of the value, so turning 3 off in {3, 5, 3} gives {5}. In {3, 3} it
    // leaves nothing, and the change is refused just as for a single last entry.
    std::erase(next, value);
    if (next.empty())
        return std::nullopt;
    return next;
}

std::int32_t RgbToColor(const float rgb[3]) {
    // Starts with full alpha, and unsigned so that the top bits can be set without signed
    // overflow.
    std::uint32_t argb = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const float scaled = std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f;
        // The shift runs 16, 8, 0 for red, green, blue. Pure red becomes 0xFFFF0000, which the
        // signed result holds as -65536; a channel of 0.5 scales to 127.5 and is stored as 127.
        argb |= static_cast<std::uint32_t>(scaled) << (16 - 8 * i);
    }
    return static_cast<std::int32_t>(argb);
}

void ColorToRgb(std::int32_t argb, float rgb[3]) {
    const auto bits = static_cast<std::uint32_t>(argb);
    // The mask keeps one byte per channel and drops alpha, so 0xFF804020 gives 128/255, 64/255 and
    // 32/255.
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<float>((bits >> (16 - 8 * i)) & 0xFFu) / 255.0f;
}

// The key's kind, not the type held in the edit, chooses the write. Type and range checks run
// before the store is called, so an edit that fails them stages nothing.
void ApplySettingEdit(SettingsScreenStore& store, const SettingEdit& edit) {
    const SettingKey& key = *edit.key;
    // The screen offers only values in the key table's range; another would be refused by
    // `wallpaper prefs set` too.
    const auto checkRange = [&key](std::int32_t value) {
        if (!key.range.Contains(value)) {
            throw std::logic_error(
                std::string(key.key) + " takes " + std::to_string(key.range.min) + " to " +
                std::to_string(key.range.max) + ", not " + std::to_string(value));
        }
    };
    switch (key.kind) {
    case SettingKind::DecimalText: {
        const std::int32_t value = Expect<std::int32_t>(edit);
        checkRange(value);
        store.WriteDecimal(key, value);
        return;
    }
    case SettingKind::Bool:
        store.WriteBool(key, Expect<bool>(edit));
        return;
    // Colours get no range check, since the whole 32-bit value is the colour.
    case SettingKind::IntegerColor:
        store.WriteColor(key, Expect<std::int32_t>(edit));
        return;
    case SettingKind::CommaList: {
        const auto& list = Expect<std::vector<std::int32_t>>(edit);
        // Checks the full list before writing, so one bad entry keeps all of it out. An empty list
        // passes this loop and is refused by WriteList, whose std::invalid_argument is also a
        // std::logic_error.
        for (const std::int32_t value : list)
            checkRange(value);
        store.WriteList(key, list);
        return;
    }
    }
    // Reached only when the kind matches no case above; each case returns.
    throw std::logic_error(std::string(key.key) + " has an unknown kind");
}

} // namespace wp
