// Float text without locale: the portable implementation gives the standard library's text
// and values (compared directly where the library has float overloads), and the forms the
// wallpaper's texts are built from.
#include "platform/engine/FloatChars.h"

#include "platform/engine/BitCast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>

namespace wp {
namespace {

// Shortest is the call without a format, where the writer itself chooses between plain and
// exponent form.
enum class Form { Shortest, Scientific, Fixed };

std::string Text(float v, Form form) {
    // Wide enough for the longest text in the table below, the 47 characters of the smallest
    // floats in fixed form.
    char buf[64];
    const auto result =
        form == Form::Shortest ? portable::FloatToChars(buf, buf + sizeof buf, v)
        : form == Form::Scientific
            ? portable::FloatToChars(buf, buf + sizeof buf, v, std::chars_format::scientific)
            : portable::FloatToChars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // string.
    EXPECT_EQ(result.ec, std::errc());
    // The writer adds no closing zero, so the end pointer gives the length.
    return std::string(buf, result.ptr);
}

TEST(FloatCharsTest, WritesTheShortestTextThatReadsBackInEachForm) {
    struct Case {
        float value;
        const char* shortest;
        const char* scientific;
        const char* fixed;
    };
    // The shortest form takes whichever text has fewer characters, and plain on a tie: 0.001 needs
    // five either way and stays plain, while 0.0001 needs six against the five of "1e-04". Fixed
    // form writes large values out exactly, so 1e20f shows the digits of the float really stored,
    // not a row of zeros.
    const Case cases[] = {
        {1.5f, "1.5", "1.5e+00", "1.5"},
        {0.1f, "0.1", "1e-01", "0.1"},
        {-2.0f, "-2", "-2e+00", "-2"},
        {100.0f, "100", "1e+02", "100"},
        {1e20f, "1e+20", "1e+20", "100000002004087734272"},
        {123456792.0f, "123456792", "1.2345679e+08", "123456792"},
        {0.001f, "0.001", "1e-03", "0.001"},
        {0.0001f, "1e-04", "1e-04", "0.0001"},
        {0.00001f, "1e-05", "1e-05", "0.00001"},
        {1.17549435e-38f, "1.1754944e-38", "1.1754944e-38",
         "0.000000000000000000000000000000000000011754944"},
        {1e-45f, "1e-45", "1e-45", "0.000000000000000000000000000000000000000000001"},
        {3.4028235e38f, "3.4028235e+38", "3.4028235e+38",
         "340282346638528859811704183484516925440"},
        {0.0f, "0", "0e+00", "0"},
        {-0.0f, "-0", "-0e+00", "-0"},
        {std::numeric_limits<float>::infinity(), "inf", "inf", "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf", "-inf", "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortest);
        EXPECT_EQ(Text(c.value, Form::Shortest), c.shortest);
        EXPECT_EQ(Text(c.value, Form::Scientific), c.scientific);
        EXPECT_EQ(Text(c.value, Form::Fixed), c.fixed);
    }
    // "1.25" needs four characters, one more than there is room for.
    char small[3];
    EXPECT_EQ(portable::FloatToChars(small, small + sizeof small, 1.25f).ec,
              std::errc::value_too_large);
}

TEST(FloatCharsTest, ReadsTheGeneralFormAndRefusesWhatTheStandardRefuses) {
    struct Case {
        const char* text;
        std::errc ec;
        std::size_t used; // characters consumed
        float value;      // what is left in the value (7 when untouched)
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Numbers beyond the float range are read to their end but leave the value alone, so "1e50"
    // uses 4 characters and keeps the 7. "0e-50" is plain zero and no underflow. A leading plus or
    // space is refused, as in std::from_chars.
    const Case cases[] = {
        {"1.5", std::errc(), 3, 1.5f},
        {"1E5", std::errc(), 3, 1e5f},
        {"-0.25x", std::errc(), 5, -0.25f},
        {"inf", std::errc(), 3, inf},
        {"-Infinity", std::errc(), 9, -inf},
        {"1e50", std::errc::result_out_of_range, 4, 7},
        {"-1e-50", std::errc::result_out_of_range, 6, 7},
        {"0e-50", std::errc(), 5, 0},
        {"+1", std::errc::invalid_argument, 0, 7},
        {" 1", std::errc::invalid_argument, 0, 7},
        {"", std::errc::invalid_argument, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no row's text stands for, so an untouched value can be told from a
        // parsed one.
        float v = 7;
        const auto r = portable::FloatFromChars(c.text, c.text + std::strlen(c.text), v);
        EXPECT_EQ(r.ec, c.ec);
        if (c.ec != std::errc::invalid_argument) {
            EXPECT_EQ(static_cast<std::size_t>(r.ptr - c.text), c.used);
        }
        EXPECT_EQ(v, c.value);
    }
    float nan = 0;
    const char* text = "NaN";
    // Tested apart from the table because NaN is unequal even to itself. The mixed case shows that
    // letter case does not matter.
    EXPECT_EQ(portable::FloatFromChars(text, text + 3, nan).ec, std::errc());
    EXPECT_TRUE(std::isnan(nan));
    double d = 0;
    text = "0.1";
    portable::FloatFromChars(text, text + 3, d);
    // The double reader needs full double precision: 0.1 read as a float and then widened would
    // not equal 0.1.
    EXPECT_EQ(d, 0.1);
}

// Where the standard library has the float overloads, every form of a sample of every
// exponent, and its text read back, agrees with it.
TEST(FloatCharsTest, AgreesWithTheStandardLibraryOnASampleOfEveryFloat) {
#if defined(__GLIBCXX__)
    // A fixed seed gives the same sample in every run, so a mismatch can be reproduced.
    std::mt19937 random(20270103);
    int mismatches = 0;
    // Stops soon after ten mismatches, so that a broken writer does not flood the log.
    for (int i = 0; i < 50000 && mismatches < 10; ++i) {
        // Random bits rather than random numbers: every exponent is equally likely, and
        // infinities, NaNs and both signs turn up too.
        const float v = BitCast<float>(static_cast<std::uint32_t>(random()));
        const Form forms[] = {Form::Shortest, Form::Scientific, Form::Fixed};
        for (Form form : forms) {
            char buf[64];
            const auto r =
                form == Form::Shortest ? std::to_chars(buf, buf + sizeof buf, v)
                : form == Form::Scientific
                    ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
                    : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
            const std::string expected(buf, r.ptr);
            if (Text(v, form) != expected) {
                ADD_FAILURE() << "writes " << Text(v, form) << " for " << expected;
                ++mismatches;
            }
            float a = 0, b = 0;
            // Both readers get the library's text, so a fault in the portable writer cannot hide
            // or cause one in the reader.
            const auto ra = std::from_chars(buf, r.ptr, a);
            const auto rb = portable::FloatFromChars(buf, r.ptr, b);
            // Bits are compared because == would take 0 and -0 as equal and two equal NaNs as
            // different.
            if (ra.ec != rb.ec || ra.ptr != rb.ptr ||
                BitCast<std::uint32_t>(a) != BitCast<std::uint32_t>(b)) {
                ADD_FAILURE() << "reads " << expected << " otherwise";
                ++mismatches;
            }
        }
    }
#else
    GTEST_SKIP() << "no standard float overloads here to compare with";
#endif
}

// The precision counts digits after the point, padded with zeros or rounded: -12345.678 with 2
// gives "-1.23e+04".
TEST(FloatCharsTest, FixedPrecisionIsPrintfs) {
    char buf[64];
    auto r = portable::FloatToChars(buf, buf + sizeof buf, 0.1f, std::chars_format::scientific, 6);
    EXPECT_EQ(std::string(buf, r.ptr), "1.000000e-01");
    r = portable::FloatToChars(buf, buf + sizeof buf, -12345.678, std::chars_format::scientific, 2);
    EXPECT_EQ(std::string(buf, r.ptr), "-1.23e+04");
    // The same form through the function outside the portable namespace, which must give the same
    // kind of text.
    r = FloatToChars(buf, buf + sizeof buf, 2.5, std::chars_format::scientific, 6);
    EXPECT_EQ(std::string(buf, r.ptr), "2.500000e+00");
}

} // namespace
} // namespace wp
