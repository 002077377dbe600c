/*
 * Converts floating-point numbers to and from text with the result types of <charconv>. With
 * libstdc++ the outer functions forward to std, otherwise to the portable namespace, which is
 * compiled either way. Portable formatting finds the shortest digits by trial, lays them out in a
 * local buffer and hands the text to Put; portable parsing runs fast_float and then adds its own
 * range checks.
 */
#include "platform/engine/FloatChars.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace wp {

// Where the standard library's float overloads exist (glibc's libstdc++), they are used as
// they are, so the program's text never depends on the code below.
#if defined(__GLIBCXX__)
std::to_chars_result FloatToChars(char* first, char* last, float value) {
    return std::to_chars(first, last, value);
}
std::to_chars_result FloatToChars(char* first, char* last, float value, std::chars_format format) {
    return std::to_chars(first, last, value, format);
}
std::to_chars_result FloatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision) {
    return std::to_chars(first, last, value, format, precision);
}
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value);
}
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}
#else
std::to_chars_result FloatToChars(char* first, char* last, float value) {
    return portable::FloatToChars(first, last, value);
}
std::to_chars_result FloatToChars(char* first, char* last, float value, std::chars_format format) {
    return portable::FloatToChars(first, last, value, format);
}
std::to_chars_result FloatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision) {
    return portable::FloatToChars(first, last, value, format, precision);
}
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    return portable::FloatFromChars(first, last, value);
}
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value) {
    return portable::FloatFromChars(first, last, value);
}
#endif

namespace portable {
namespace {

// All or nothing: text that does not fit leaves the buffer untouched and returns last. On success
// the pointer is one past the final character, and no terminating zero is written.
std::to_chars_result Put(char* first, char* last, std::string_view text) {
    if (static_cast<std::size_t>(last - first) < text.size())
        return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

// The shortest decimal digits of a finite, non-zero float that read back to it, and the
// decimal exponent of the first digit. printf rounds correctly, so the first precision
// whose text reads back gives the digits nearest the value among the shortest.
struct Shortest {
    // Holds digits only, without sign or point, the first one standing before the decimal point:
    // 1500 is "15" with exponent 3. At most nine are used.
    char digits[12] = {};
    int count = 0;
    int exponent = 0;
};

// The value must be finite: printf writes infinities and NaN without the 'e' that the digit loop
// stops at.
Shortest ShortestDigits(float value) {
    Shortest out;
    char buf[32];
    // A precision of p gives p + 1 significant digits. Nine are enough to identify any float, so
    // precision 8 is accepted without relying on the comparison. 0.1f already stops at precision
    // 0, with "1e-01".
    for (int precision = 0; precision < 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision, static_cast<double>(value));
        if (std::strtof(buf, nullptr) == value || precision == 8) {
            const char* p = buf;
            for (; *p != 'e'; ++p) {
                if (*p >= '0' && *p <= '9')
                    out.digits[out.count++] = *p;
            }
            out.exponent = std::atoi(p + 1);
            break;
        }
    }
    // One digit must remain, since Scientific writes digits[0] unconditionally.
    while (out.count > 1 && out.digits[out.count - 1] == '0')
        --out.count;
    return out;
}

// The exponent gets a sign and at least two digits, as printf writes it: digits "15" with exponent
// -7 become "1.5e-07". The view returned points into buf.
std::string_view Scientific(const Shortest& s, bool negative, char* buf) {
    char* p = buf;
    if (negative)
        *p++ = '-';
    *p++ = s.digits[0];
    if (s.count > 1) {
        *p++ = '.';
        std::memcpy(p, s.digits + 1, static_cast<std::size_t>(s.count - 1));
        p += s.count - 1;
    }
    p += std::snprintf(p, 8, "e%c%02d", s.exponent < 0 ? '-' : '+', std::abs(s.exponent));
    return {buf, static_cast<std::size_t>(p - buf)};
}

std::string_view Fixed(const Shortest& s, float value, char* buf) {
    char* p = buf;
    // True when no digit falls after the point. 1073741824 has the shortest digits "10737418" and
    // exponent 9, and 9 >= 7; padding those with zeros would give 1073741800, so printf writes the
    // exact integer, minus sign included.
    if (s.exponent >= s.count - 1) {
        // An integer: the exact value, as the standard library prints it.
        p += std::snprintf(buf, 64, "%.0f", static_cast<double>(value));
        return {buf, static_cast<std::size_t>(p - buf)};
    }
    if (value < 0)
        *p++ = '-';
    if (s.exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        // Writes the zeros between the point and the first digit: 0.00123 has exponent -3, so i
        // takes -1 and -2 and gives two zeros before "123".
        for (int i = -1; i > s.exponent; --i)
            *p++ = '0';
        std::memcpy(p, s.digits, static_cast<std::size_t>(s.count));
        p += s.count;
    } else {
        // Digits before the point: 12.5 has digits "125" and exponent 1, so two go before the
        // point and one after.
        const int whole = s.exponent + 1;
        std::memcpy(p, s.digits, static_cast<std::size_t>(whole));
        p += whole;
        *p++ = '.';
        std::memcpy(p, s.digits + whole, static_cast<std::size_t>(s.count - whole));
        p += s.count - whole;
    }
    return {buf, static_cast<std::size_t>(p - buf)};
}

// The texts every form shares: zero, infinities and NaN, as printf writes them.
bool Special(float value, std::string_view& text) {
    // The sign of a NaN has to come from signbit, as value < 0 is false for it. Zero returns false
    // here, because its text depends on the format and the callers write it.
    if (std::isnan(value)) {
        text = std::signbit(value) ? "-nan" : "nan";
        return true;
    }
    if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// Leaves value unchanged on every failure, and still returns where parsing stopped.
template <class Float>
std::from_chars_result Parse(const char* first, const char* last, Float& value) {
    Float parsed{};
    const auto result = fast_float::from_chars(first, last, parsed);
    if (result.ec != std::errc())
        return {result.ptr, result.ec};
    const std::string_view text(first, static_cast<std::size_t>(result.ptr - first));
    const std::size_t lead = !text.empty() && text[0] == '-' ? 1 : 0;
    // Tells a spelled-out "inf" or "nan" from a number, so that "inf" is accepted while a number
    // that overflowed to infinity is refused.
    const bool literal = text.size() > lead && (text[lead] == 'i' || text[lead] == 'I' ||
                                                text[lead] == 'n' || text[lead] == 'N');
    // Too large becomes infinity and too small zero; the standard calls both out of range.
    if (!literal && std::isinf(parsed))
        return {result.ptr, std::errc::result_out_of_range};
    if (!literal && parsed == 0) {
        // Only mantissa digits show whether a zero is genuine: "0e5" is zero, while "1e-400" has a
        // non-zero digit and so underflowed.
        const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
        if (mantissa.find_first_of("123456789") != std::string_view::npos)
            return {result.ptr, std::errc::result_out_of_range};
    }
    value = parsed;
    return {result.ptr, std::errc()};
}

} // namespace

std::to_chars_result FloatToChars(char* first, char* last, float value) {
    std::string_view text;
    if (Special(value, text))
        return Put(first, last, text);
    // Handled apart because ShortestDigits expects a non-zero value; -0.0f also compares equal to
    // zero, so signbit decides the minus.
    if (value == 0.0f)
        return Put(first, last, std::signbit(value) ? "-0" : "0");
    const Shortest s = ShortestDigits(value);
    char sciBuf[32];
    char fixedBuf[64];
    const std::string_view sci = Scientific(s, value < 0, sciBuf);
    const std::string_view fixed = Fixed(s, value, fixedBuf);
    // The shorter text wins and a tie goes to fixed: 0.001 takes five characters either way and
    // stays "0.001", while 100000 becomes "1e+05".
    return Put(first, last, fixed.size() <= sci.size() ? fixed : sci);
}

std::to_chars_result FloatToChars(char* first, char* last, float value, std::chars_format format) {
    std::string_view text;
    if (Special(value, text))
        return Put(first, last, text);
    // Only these two formats are supported; infinities and NaN have already been written above
    // whatever the format.
    if (format != std::chars_format::scientific && format != std::chars_format::fixed)
        return {last, std::errc::invalid_argument};
    const bool scientific = format == std::chars_format::scientific;
    if (value == 0.0f) {
        if (scientific)
            return Put(first, last, std::signbit(value) ? "-0e+00" : "0e+00");
        return Put(first, last, std::signbit(value) ? "-0" : "0");
    }
    const Shortest s = ShortestDigits(value);
    char buf[64];
    return Put(first, last, scientific ? Scientific(s, value < 0, buf) : Fixed(s, value, buf));
}

std::to_chars_result FloatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision) {
    if (format != std::chars_format::scientific && format != std::chars_format::fixed)
        return {last, std::errc::invalid_argument};
    // Large enough for the longest case: the largest double has 309 digits before the point, and
    // with a sign, the point and 100 decimals makes 411 characters.
    char buf[512];
    // Precision is clamped, so -1 acts as 0 and 150 as 100. Infinities and NaN are left to printf
    // here.
    const int n =
        std::snprintf(buf, sizeof buf, format == std::chars_format::scientific ? "%.*e" : "%.*f",
                      std::clamp(precision, 0, 100), value);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf)
        return {last, std::errc::value_too_large};
    return Put(first, last, std::string_view(buf, static_cast<std::size_t>(n)));
}

// Range is judged in the target type: "1e39" is out of range as a float but parses as a double.
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    return Parse(first, last, value);
}

std::from_chars_result FloatFromChars(const char* first, const char* last, double& value) {
    return Parse(first, last, value);
}

} // namespace portable
} // namespace wp
