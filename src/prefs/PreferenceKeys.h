// The wallpaper's preference keys as the command line edits them, from the one key table
// (PreferenceKeyTable.h): each key's kind, its load default, its range and what it sets,
// and the text rules that turn a typed value into the value the store keeps.
#pragma once

#include "platform/host/PreferenceStore.h"
#include "platform/host/PreferenceKeyTable.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wp {

// How a value is typed and stored. The first four are the kinds of the wallpaper's own
// keys; the others are plain store kinds, for keys the wallpaper does not know.
enum class PreferenceKind {
    Decimal, // decimal text: a signed 32-bit decimal, stored as a string
    Bool,    // true or false, stored as a boolean
    Color,   // integer colour 0xAARRGGBB, stored as a signed 32-bit int
    List,    // comma list of decimal integers, stored as a string
    String,  // any text
    Int,     // signed 32-bit int
};

// "decimal", "bool", "color", "list", "string", "int".
const char* PreferenceKindName(PreferenceKind kind);
// The kind named by text (one of the names above); nullopt for anything else.
std::optional<PreferenceKind> ParsePreferenceKind(std::string_view text);
// Every name, in enum order, joined by ", ": for help texts and error messages.
std::string PreferenceKindNames();

struct PreferenceKey {
    std::string name;             // the key text, e.g. "FPS_key"
    PreferenceKind kind;          // one of the first four kinds
    PreferenceValue defaultValue; // what the wallpaper uses when the key holds no value
    std::string_view summary;     // what the setting does, for listings
    SettingRange range;           // decimal: the value; list: each entry
};

// The wallpaper's keys in the order it loads them.
std::span<const PreferenceKey> PreferenceKeys();
// The key named name, or null when the wallpaper does not know it.
const PreferenceKey* FindPreferenceKey(std::string_view name);

// Turns typed text into the stored value of kind, by the wallpaper's own rules:
// - decimal: optional white space and sign around at least one digit, within 32 bits;
//   stored as its canonical decimal text ("+007 " is stored as "7");
// - bool: "true" or "false";
// - color: "#RRGGBB" or "RRGGBB" (opaque), "0xAARRGGBB", or a signed decimal integer;
//   six hexadecimal digits always read as RRGGBB;
// - list: entries cut at every comma, none trimmed, each a decimal as above; stored as typed;
// - string: as typed; int: a decimal within 32 bits, stored as an int.
// Throws std::invalid_argument whose what() is the reason.
PreferenceValue ParsePreferenceText(PreferenceKind kind, std::string_view text);

// Checks a value that ParsePreferenceText accepted for key against key's range. Throws
// std::invalid_argument whose what() names the range, e.g. "ColorGradient_key takes 0 to
// 40, not 99".
void CheckPreferenceRange(const PreferenceKey& key, const PreferenceValue& value);

// The range in words: "0 to 40", "1 or more".
std::string FormatSettingRange(const SettingRange& range);

// Whether a stored value has the store type that kind keeps.
bool HoldsPreferenceKind(const PreferenceValue& value, PreferenceKind kind);

// A stored value as text: strings as they are, booleans as true/false, numbers in
// decimal, floats shortest round-trip, sets as "{a, b}".
std::string FormatPreferenceValue(const PreferenceValue& value);

} // namespace wp
