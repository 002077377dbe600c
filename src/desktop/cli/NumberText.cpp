/*
 * Turns typed text into whole numbers or seconds, or throws std::invalid_argument with the allowed
 * range in words. Both parsers let std::from_chars read a prefix, then demand that it stopped at
 * the very end of the text, so "12abc" fails just as "abc" does. The helpers only word the range.
 */
#include "desktop/cli/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

namespace wp {

namespace {

// The result follows "give a whole number" directly, hence the leading comma or space: ", 0 or
// more" when max is the type's own limit, " from 0 to 40" otherwise.
template <class Whole> std::string WholeRange(Whole min, Whole max) {
    if (max == std::numeric_limits<Whole>::max())
        return ", " + std::to_string(min) + " or more";
    return " from " + std::to_string(min) + " to " + std::to_string(max);
}

std::string Shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

template <class Whole> Whole ParseWholeNumber(std::string_view text, Whole min, Whole max) {
    Whole value{};
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no plus sign, spaces or base prefixes, so only plain digits pass.
    if (ec == std::errc::result_out_of_range && stop == end && text.front() != '-')
        throw std::invalid_argument("too large; give a whole number from " + std::to_string(min) +
                                    " to " + std::to_string(max));
    // Empty text ends here, since from_chars reports invalid_argument for it. So does a negative
    // number beyond the type's limits, for which "too large" would mislead.
    if (ec != std::errc() || stop != end || value < min || value > max)
        throw std::invalid_argument("give a whole number" + WholeRange(min, max));
    return value;
}

// The header declares these as extern templates, so a new number type needs a line both there and
// here.
template std::int32_t ParseWholeNumber(std::string_view, std::int32_t, std::int32_t);
template std::int64_t ParseWholeNumber(std::string_view, std::int64_t, std::int64_t);
template std::uint64_t ParseWholeNumber(std::string_view, std::uint64_t, std::uint64_t);

double ParseSeconds(std::string_view text, const SecondsRange& range) {
    std::string words = "give a number of seconds ";
    words += range.minAllowed ? (std::isinf(range.max) ? Shortest(range.min) + " or more"
                                                       : "from " + Shortest(range.min))
                              : "above " + Shortest(range.min);
    if (!std::isinf(range.max))
        words += (range.minAllowed ? " to " : " up to ") + Shortest(range.max);

    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    const bool inRange = range.minAllowed ? value >= range.min : value > range.min;
    // from_chars accepts "inf" and "nan", so isfinite has to turn them away; an infinite max alone
    // would let "inf" through.
    if (ec != std::errc() || stop != end || !std::isfinite(value) || !inRange || value > range.max)
        throw std::invalid_argument(words);
    return value;
}

} // namespace wp
