// The value texts a user types or another program stores: decimals, colours and lists, and
// the settings' own readings of them. The first byte picks the kind, the rest is the text.
// Every text is taken or refused with std::invalid_argument; a taken value is canonical
// (formatted and typed again, it is the same value).
#include "FuzzTarget.h"

#include "prefs/PreferenceKeys.h"
#include "settings/AndroidPreferences.h"
#include "platform/host/NumberText.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace {

constexpr std::array kKinds = {wp::PreferenceKind::Decimal, wp::PreferenceKind::Bool,
                               wp::PreferenceKind::Color,   wp::PreferenceKind::List,
                               wp::PreferenceKind::String,  wp::PreferenceKind::Int};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const wp::PreferenceKind kind = kKinds[data[0] % kKinds.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    try {
        const wp::PreferenceValue value = wp::ParsePreferenceText(kind, text);
        FUZZ_CHECK(wp::HoldsPreferenceKind(value, kind));
        // Lists and strings are stored as typed; every other kind reads its own text back.
        // A colour's decimal text can be six digits, which read as RRGGBB: it goes back
        // as 0xAARRGGBB.
        if (kind == wp::PreferenceKind::Color) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X",
                          static_cast<std::uint32_t>(std::get<std::int32_t>(value)));
            FUZZ_CHECK(wp::ParsePreferenceText(kind, hex) == value);
        } else if (kind != wp::PreferenceKind::List && kind != wp::PreferenceKind::String) {
            const std::string canonical = wp::FormatPreferenceValue(value);
            FUZZ_CHECK(wp::ParsePreferenceText(kind, canonical) == value);
        }
    } catch (const std::invalid_argument&) {
    }

    // The settings' own readers of stored texts: a decimal, a hexadecimal, a colour.
    try {
        const std::int32_t v = wp::ParseDecimalInt32(text);
        FUZZ_CHECK(wp::ParseDecimalInt32(std::to_string(v)) == v);
    } catch (const std::invalid_argument&) {
    }
    try {
        wp::ParseHexInt32(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    try {
        wp::AndroidPreferences::HexToColor(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
