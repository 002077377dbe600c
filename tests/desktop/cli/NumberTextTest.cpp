// Numbers of the command line: plain digits in range pass, everything else is refused with
// the range in words, never a type's limit unless the number itself was past it.
#include "desktop/cli/NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace wp {
namespace {

// The number type follows from the bounds, so this helper tests std::int64_t only. "(accepted)"
// equals none of the expected messages, so a text that parses by mistake fails its case.
std::string WholeError(const char* text, std::int64_t min, std::int64_t max) {
    try {
        ParseWholeNumber(text, min, max);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(NumberTextTest, WholeNumbersInRangeParseAndTheRestSayTheRangeInWords) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(ParseWholeNumber<std::int64_t>("0", 0, kMax), 0);
    // Leading zeros are skipped and do not make the number octal.
    EXPECT_EQ(ParseWholeNumber<std::int64_t>("007", 0, kMax), 7);
    EXPECT_EQ(ParseWholeNumber<std::int64_t>("-3", -5, 5), -3);
    // The type's largest value is itself valid; only a number past it may be called too large.
    EXPECT_EQ(ParseWholeNumber<std::int64_t>("9223372036854775807", 0, kMax), kMax);
    EXPECT_EQ(ParseWholeNumber<std::int32_t>("40", 0, 40), 40);

    struct Case {
        const char* text;
        std::int64_t min, max;
        const char* error;
    };
    // An upper bound equal to the type's limit is worded "or more", a smaller one "from 0 to 40".
    // "too large" appears only when the digits overflow the type: 41 against 40 still fits and
    // gets the plain range, twenty nines do not fit and get the prefix. A number too far below
    // zero gets no prefix.
    const Case cases[] = {
        {"-1", 0, kMax, "give a whole number, 0 or more"},
        {"0", 1, kMax, "give a whole number, 1 or more"},
        {"abc", 0, kMax, "give a whole number, 0 or more"},
        {"", 0, kMax, "give a whole number, 0 or more"},
        {"1e99", 1, kMax, "give a whole number, 1 or more"},
        {"1.5", 0, kMax, "give a whole number, 0 or more"},
        {"+5", 0, kMax, "give a whole number, 0 or more"},
        {" 5", 0, kMax, "give a whole number, 0 or more"},
        {"5 ", 0, kMax, "give a whole number, 0 or more"},
        {"0x10", 0, kMax, "give a whole number, 0 or more"},
        {"41", 0, 40, "give a whole number from 0 to 40"},
        {"-1", 0, 40, "give a whole number from 0 to 40"},
        {"99999999999999999999", 0, kMax,
         "too large; give a whole number from 0 to 9223372036854775807"},
        {"-99999999999999999999", 0, kMax, "give a whole number, 0 or more"},
        {"99999999999999999999", 0, 40, "too large; give a whole number from 0 to 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WholeError(c.text, c.min, c.max), c.error);
    }
}

TEST(NumberTextTest, UnsignedNumbersNeitherWrapNorClamp) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(ParseWholeNumber<std::uint64_t>("18446744073709551615", 0, kMax), kMax);
    // Wrapping would turn "-1" into 18446744073709551615, and clamping would do the same to the
    // second text, which is one past the maximum. Both results lie inside 0 to kMax, so the range
    // test alone could not refuse them.
    for (const char* bad : {"-1", "18446744073709551616", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseWholeNumber<std::uint64_t>(bad, 0, kMax), std::invalid_argument);
    }
    // The loop above already shows that "-1" throws; this part looks at the wording.
    try {
        ParseWholeNumber<std::uint64_t>("-1", 0, kMax);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "give a whole number, 0 or more");
    }
}

TEST(NumberTextTest, SecondsAreFiniteAndInRange) {
    // The flag says whether the lower bound itself is allowed: step refuses 0, warmup takes it.
    // The third value is an upper bound, also allowed, and without it the message names none.
    const SecondsRange step{0.0, false};
    const SecondsRange warmup{0.0, true, 3600.0};
    EXPECT_DOUBLE_EQ(ParseSeconds("0.05", step), 0.05);
    EXPECT_DOUBLE_EQ(ParseSeconds("1e-3", step), 0.001);
    EXPECT_DOUBLE_EQ(ParseSeconds("0", warmup), 0.0);
    EXPECT_DOUBLE_EQ(ParseSeconds("3600", warmup), 3600.0);

    struct Case {
        const char* text;
        const SecondsRange* range;
        const char* error;
    };
    // "nan" needs its own care because it compares false with any bound. "1/60" starts with a
    // valid number, so the whole text has to be used up, and "1e400" is past the largest double.
    const Case cases[] = {
        {"0", &step, "give a number of seconds above 0"},
        {"-1", &step, "give a number of seconds above 0"},
        {"abc", &step, "give a number of seconds above 0"},
        {"", &step, "give a number of seconds above 0"},
        {"inf", &step, "give a number of seconds above 0"},
        {"nan", &step, "give a number of seconds above 0"},
        {"1/60", &step, "give a number of seconds above 0"},
        {"-0.5", &warmup, "give a number of seconds from 0 to 3600"},
        {"3600.5", &warmup, "give a number of seconds from 0 to 3600"},
        {"1e400", &warmup, "give a number of seconds from 0 to 3600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseSeconds(c.text, *c.range);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

} // namespace
} // namespace wp
