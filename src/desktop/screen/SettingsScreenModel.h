// What the settings screen shows, as plain data: every setting with its section, label,
// widget and choices, and the small conversions its widgets need. No UI here, so the
// layout can be checked and every edit tested without drawing anything.
#pragma once

#include "desktop/screen/SettingsScreenPages.h"
#include "platform/host/PreferenceKeyTable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wp {

class SettingsScreenStore;

enum class SettingWidget {
    Switch,             // Bool: a toggle
    Choice,             // DecimalText: one of options, in a drop-down
    Steps,              // DecimalText: one of options, as a row of buttons
    Interval,           // DecimalText seconds: one of options, shown in minutes and hours
    Gradient,           // DecimalText: a catalogue index, picked from swatches
    Color,              // IntegerColor: a colour picker
    Candidates,         // CommaList of option values: a checkbox grid
    GradientCandidates, // CommaList of catalogue indices: a grid of swatch checkboxes
};

struct SettingOption {
    std::int32_t value;
    std::string_view label;
};

struct SettingsScreenItem {
    const SettingKey* key;
    SettingsSection section;
    SettingWidget widget;
    std::string_view label;
    std::string_view help;                  // one sentence shown on hover; may be empty
    std::span<const SettingOption> options; // Choice, Steps, Interval, Candidates
};

struct SettingsScreenSectionInfo {
    SettingsSection section;
    std::string_view title;
};

// The sections in the order the screen shows them.
std::span<const SettingsScreenSectionInfo> SettingsScreenSections();

// Every setting of setting::kAll exactly once, section by section in display order, but
// CameraMove_key: it is stored, loaded and reset like the others, yet nothing in the
// wallpaper reads it, so a switch for it would do nothing.
std::span<const SettingsScreenItem> SettingsScreenItems();

// What the computer has for the tilt settings to follow.
struct SettingsScreenDevice {
    // A gyroscope or an accelerometer; without either the pointer over the wallpaper stands
    // in for the device's tilt.
    bool tiltSensor = false;
};

// The words a setting shows on this device: where there is no sensor the tilt settings say
// they follow the pointer.
std::string_view SettingLabel(const SettingsScreenItem& item, const SettingsScreenDevice& device);
std::string_view SettingHelp(const SettingsScreenItem& item, const SettingsScreenDevice& device);

// A catalogue gradient as the screen names it, its number after its name: "Campfire (3)".
std::string GradientLabel(std::int32_t index);

// The settings a page shows, in display order.
std::vector<const SettingsScreenItem*> SettingsScreenItemsOn(const SettingsScreenPage& page);

// The option with this value, or null.
const SettingOption* FindSettingOption(std::span<const SettingOption> options, std::int32_t value);

// A random-theme interval as people say it: "45 seconds", "1 hour 30 minutes", "24 hours";
// zero or less reads "every frame", which is what the wallpaper then does.
std::string FormatInterval(std::int32_t seconds);

// The candidate list after turning value on or off. Other entries, unknown ones and
// repeats included, keep their place; a new entry goes last. nullopt when nothing would
// change, or when turning value off would leave the list empty.
std::optional<std::vector<std::int32_t>> ToggleCandidate(std::span<const std::int32_t> list,
                                                         std::int32_t value, bool on);

// Picker channels 0..1 to the stored integer colour, always opaque (the wallpaper ignores
// alpha). Channels are clamped, scaled by 255 and truncated, so a stored byte read back
// through ColorToRgb comes back unchanged.
std::int32_t RgbToColor(const float rgb[3]);
void ColorToRgb(std::int32_t argb, float rgb[3]);

// One change made on the screen: the setting and its new value (a decimal or integer
// colour as an int, a switch as a bool, a candidate list as its entries).
struct SettingEdit {
    const SettingKey* key;
    std::variant<std::int32_t, bool, std::vector<std::int32_t>> value;
};

// Writes one edit in the kind of its key, which the store posts as one preference change.
// A value that does not fit the key's kind, or a decimal outside the key's range, throws
// std::logic_error and writes nothing.
void ApplySettingEdit(SettingsScreenStore& store, const SettingEdit& edit);

} // namespace wp
