// Numbers as the command line takes them, with errors that say the allowed range in words
// ("give a whole number, 0 or more") rather than the limits of a type.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace wp {

// Plain decimal digits (a leading minus for a signed kind) from min to max. Throws
// std::invalid_argument saying what to give instead, e.g. "give a whole number from 0 to 40";
// a number past the kind's own limits is "too large", never wrapped or clamped.
template <class Whole> Whole ParseWholeNumber(std::string_view text, Whole min, Whole max);

// What a number of seconds may be: above or from min, up to max.
struct SecondsRange {
    double min = 0.0;
    bool minAllowed = true; // false: above min only
    double max = std::numeric_limits<double>::infinity();
};

// A finite decimal number of seconds in range ("0.5", "10", "1e-3"). Throws
// std::invalid_argument saying the range, e.g. "give a number of seconds above 0".
double ParseSeconds(std::string_view text, const SecondsRange& range);

extern template std::int32_t ParseWholeNumber(std::string_view, std::int32_t, std::int32_t);
extern template std::int64_t ParseWholeNumber(std::string_view, std::int64_t, std::int64_t);
extern template std::uint64_t ParseWholeNumber(std::string_view, std::uint64_t, std::uint64_t);

} // namespace wp
