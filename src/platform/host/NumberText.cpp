#include "platform/host/NumberText.h"

#include "platform/host/PreferenceStore.h"

#include <stdexcept>
#include <string>

namespace wp {

namespace {

// Tab, line feed, vertical tab, form feed, carriage return and space.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

[[noreturn]] void Fail(const char* what, std::string_view text) {
    // A stored value may be huge; the message quotes its start.
    throw std::invalid_argument(std::string(what) + " \"" + PreferenceTextPreview(text) + "\"");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::int32_t ParseDecimalInt32(std::string_view text) {
    std::string_view s = TrimSpace(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        Fail("not a decimal integer:", text);
    // Accumulate the magnitude in 64 bits; stop as soon as it leaves the 32-bit range.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            Fail("not a decimal integer:", text);
        value = value * 10 + (c - '0');
        if (value > limit)
            Fail("decimal integer outside the 32-bit range:", text);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t ParseHexInt32(std::string_view text) {
    std::string_view s = TrimSpace(text);
    if (s.empty())
        Fail("not a hexadecimal number:", text);
    std::uint32_t value = 0;
    int significant = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            Fail("not a hexadecimal number:", text);
        if (significant == 0 && d == 0)
            continue; // leading zeros do not count towards the eight digits
        if (++significant > 8)
            throw std::out_of_range("hexadecimal number wider than 32 bits: \"" +
                                    PreferenceTextPreview(text) + "\"");
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

} // namespace wp
