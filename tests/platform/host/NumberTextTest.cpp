/*
 * Runs tables of texts through the decimal and hexadecimal parsers and the white-space trimmer and
 * checks the results. A bad format and a decimal overflow must come out as std::invalid_argument,
 * a hexadecimal overflow as std::out_of_range. Table rows are traced by their text or name, so a
 * failure names its input.
 */
#include "platform/host/NumberText.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wp {
namespace {

TEST(NumberTextTest, DecimalAcceptsSignAndSurroundingSpaceOnly) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // The last two rows are the ends of the int32 range. The minimum is written as a subtraction
    // because 2147483648 does not fit in an int.
    const Case good[] = {{"60", 60},
                         {" -5 ", -5},
                         {"+7", 7},
                         {"\t12\r\n", 12},
                         {"007", 7},
                         {"2147483647", 2147483647},
                         {"-2147483648", -2147483647 - 1}};
    for (const Case& c : good) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimalInt32(c.text), c.value);
    }
    for (const char* bad : {"", "  ", "abc", "12a", "1 2", "+", "--1", "+-1", "0x10", "1.0", "1e3",
                            "2147483648", "-2147483649", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseDecimalInt32(bad), std::invalid_argument);
    }
}

TEST(NumberTextTest, HexReadsThirtyTwoBitPatterns) {
    // Eight digits fill all 32 bits and the top bit becomes the sign: 0xFF000022 is 4278190114,
    // and less 4294967296 that gives -16777182.
    EXPECT_EQ(ParseHexInt32("FF000022"), -16777182);
    EXPECT_EQ(ParseHexInt32("ffFF22"), 0xFFFF22);
    EXPECT_EQ(ParseHexInt32("0000FFFFFFFF "), -1);
    for (const char* bad : {"", "FF 00", "G", "-1", "0x1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseHexInt32(bad), std::invalid_argument);
    }
    // Too wide is an overflow, not a format error.
    EXPECT_THROW(ParseHexInt32("1FFFFFFFF"), std::out_of_range);
}

TEST(NumberTextTest, ErrorsQuoteOnlyTheStartOfAHugeText) {
    // Both texts are 50000001 bytes long, so one size suffix fits the three messages. Every
    // character of huge but the last is a valid digit in both bases.
    const std::string huge = std::string(50'000'000, '7') + "x";
    const std::string hex(50'000'001, 'F');
    struct Case {
        const char* name;
        std::function<void()> parse;
    };
    const Case cases[] = {
        {"decimal", [&] { ParseDecimalInt32(huge); }},
        {"hex, not hexadecimal", [&] { ParseHexInt32(huge); }},
        {"hex, too wide", [&] { ParseHexInt32(hex); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.parse();
            ADD_FAILURE() << "parsed";
        } catch (const std::exception& e) {
            const std::string message = e.what();
            EXPECT_LT(message.size(), 200u);
            EXPECT_NE(message.find("... (50000001 bytes)"), std::string::npos) << message;
        }
    }
}

TEST(NumberTextTest, TrimSpaceDropsOnlyOuterWhiteSpace) {
    struct Case {
        std::string_view text, trimmed;
    };
    using namespace std::string_view_literals;
    // The sv literals keep their NULs and have length 3; a plain literal would end at its first
    // NUL and test an empty text.
    const Case cases[] = {{"", ""},
                          {" \t\n\v\f\r", ""},
                          {"\t#FF0022 \r\n", "#FF0022"},
                          {"a b", "a b"},
                          {"\0a\0"sv, "\0a\0"sv}, // a NUL is not white space
                          {"\xA0x\xA0", "\xA0x\xA0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(TrimSpace(c.text), c.trimmed);
    }
}

} // namespace
} // namespace wp
