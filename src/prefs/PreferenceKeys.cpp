/*
 * Turns the setting table setting::kAll into preference keys with a kind, default and range, and
 * converts values between typed text and the types the store holds. Text goes through
 * ParsePreferenceText, which picks a parser by kind and yields a PreferenceValue;
 * CheckPreferenceRange then tests that value against its key's range, so it must run second.
 * Refused input leaves as std::invalid_argument with a message meant to be shown to the user. The
 * key table is built on first use and shared by later lookups.
 */
#include "prefs/PreferenceKeys.h"

#include "platform/engine/FloatChars.h"
#include "prefs/PreferenceFileRead.h"
#include "platform/host/NumberText.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace wp {

namespace {

// Indexed by the numeric value of PreferenceKind, and ParsePreferenceKind casts an index back to
// the enum, so the order here must match the enumerators.
constexpr std::array<const char*, 6> kKindNames = {"decimal", "bool",   "color",
                                                   "list",    "string", "int"};

// Empty text returns false, so callers need no separate check before converting the digits.
bool IsHexDigits(std::string_view s) {
    for (char c : s) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return !s.empty();
}

// Being noreturn, it can end a function that returns a value, as in ParseBool, without a dummy
// return.
[[noreturn]] void Refuse(const std::string& reason) {
    throw std::invalid_argument(reason);
}

std::string Quoted(std::string_view text) {
    return "\"" + PreferenceTextPreview(text) + "\"";
}

// Replaces the integer parser's own exception with one that quotes the input and shows the
// accepted form.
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

// Forms without alpha get FF in front, making them opaque. The order of the tests matters: six hex
// digits are a colour even when they are all decimal, so 123456 becomes 0xFF123456 (-15584170),
// not the number 123456.
std::int32_t ParseColor(std::string_view typed) {
    const std::string_view text = TrimSpace(typed);
    // Callers pass exactly eight hex digits, which fit an unsigned long; the cast then wraps the
    // top half of the range to negatives. For #FF0000 the digits are FFFF0000, or 4294901760,
    // stored as -65536.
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
            // A failure here falls through to the Refuse below, so every bad form gets the same
            // message, quoting the text before trimming.
            return ParseDecimalInt32(text);
        } catch (const std::invalid_argument&) {
        }
    }
    Refuse(Quoted(typed) + " is not a colour (#RRGGBB, RRGGBB, 0xAARRGGBB or a signed 32-bit "
                           "decimal integer)");
}

// Checks each entry but returns the text exactly as given, not rebuilt from the numbers. For 0,3,7
// the entries start at offsets 0, 2 and 4, and the missing comma after 7 ends the loop.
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
        // After a trailing comma, start equals the text's size; substr allows that and gives an
        // empty last entry, which is parsed like the others.
        start = comma + 1;
    }
}

PreferenceKind KindOf(SettingKind kind) {
    switch (kind) {
    case SettingKind::DecimalText:
        return PreferenceKind::Decimal;
    case SettingKind::Bool:
        return PreferenceKind::Bool;
    case SettingKind::IntegerColor:
        return PreferenceKind::Color;
    case SettingKind::CommaList:
        return PreferenceKind::List;
    }
    // Reached only for a value outside the cases above; no setting kind maps to Int.
    return PreferenceKind::String;
}

PreferenceValue DefaultOf(const SettingKey& key) {
    switch (key.kind) {
    case SettingKind::Bool:
        return key.defaultBool;
    case SettingKind::IntegerColor:
        return key.defaultInt;
    case SettingKind::DecimalText:
    case SettingKind::CommaList:
        break;
    }
    // Both text kinds keep their default as text, matching the string that HoldsPreferenceKind
    // expects for them.
    return std::string(key.defaultText);
}

std::vector<PreferenceKey> BuildKeys() {
    std::vector<PreferenceKey> keys;
    for (const SettingKey& key : setting::kAll)
        keys.push_back(
            {std::string(key.key), KindOf(key.kind), DefaultOf(key), key.summary, key.range});
    return keys;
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
    // Built once and never changed afterwards, so the span returned here and the pointers from
    // FindPreferenceKey stay valid while the program runs.
    static const std::vector<PreferenceKey> keys = BuildKeys();
    return keys;
}

// The match is exact and case-sensitive; an unknown name gives nullptr, which callers must check.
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
        // Decimal values are stored as text, so the number is parsed and printed again to give one
        // spelling; Int below keeps the integer itself.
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

std::string FormatSettingRange(const SettingRange& range) {
    // A limit at the end of the 32-bit range counts as no limit: 0 to INT32_MAX reads "0 or more".
    if (range.max == INT32_MAX)
        return std::to_string(range.min) + " or more";
    if (range.min == INT32_MIN)
        return std::to_string(range.max) + " or less";
    return std::to_string(range.min) + " to " + std::to_string(range.max);
}

// Expects text that ParsePreferenceText has accepted, since an entry that is not a number throws
// the parser's plain error. Colours, booleans, Int and String values pass unchecked. With a range
// of 0 to 7, the list 0,3,9 is refused at entry 3.
void CheckPreferenceRange(const PreferenceKey& key, const PreferenceValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr ||
        (key.kind != PreferenceKind::Decimal && key.kind != PreferenceKind::List))
        return;
    std::string_view rest = *text;
    for (std::size_t index = 0;; ++index) {
        const std::size_t comma = rest.find(',');
        // Without a comma the count is npos, so substr takes all that is left; a Decimal value is
        // thus handled as a list of one.
        const std::int32_t entry = ParseDecimalInt32(rest.substr(0, comma));
        if (!key.range.Contains(entry)) {
            if (key.kind == PreferenceKind::List)
                Refuse(key.name + " takes entries " + FormatSettingRange(key.range) + ", not " +
                       std::to_string(entry) + " (entry " + std::to_string(index + 1) + ")");
            Refuse(key.name + " takes " + FormatSettingRange(key.range) + ", not " +
                   std::to_string(entry));
        }
        if (comma == std::string_view::npos)
            return;
        rest.remove_prefix(comma + 1);
    }
}

// Compares only the stored type, not the content: any string passes for Decimal or List. Floats
// and string sets match no kind.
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
                // Strings come back unquoted, so the text "true" and the boolean true look the
                // same in the result.
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                // Needs its own branch, because std::to_string would print a bool as 1 or 0.
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, float>) {
                char buf[32];
                const auto result = FloatToChars(buf, buf + sizeof buf, v);
                // The end comes from result.ptr, as the buffer is not relied on to be
                // NUL-terminated.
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
