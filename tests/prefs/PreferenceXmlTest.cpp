/*
 * Pins down the text form of preference maps in both directions: what ParsePreferenceXml accepts
 * and refuses, and the text WritePreferenceXml produces. Round trips check writer and parser
 * against each other, while literal expected texts and values keep the two from agreeing on a
 * wrong format. Bad input must raise PreferenceFormatError with a usable position, and text the
 * writer cannot represent must raise std::invalid_argument.
 */
#include "prefs/PreferenceXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace wp {
namespace {

using Set = std::set<std::string>;

// Used by both the reading test and the truncation test. The line breaks and indentation between
// elements, also inside the set, must not become part of any value.
const char* const kPhoneFile = R"(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="FPS_key">60</string>
    <boolean name="OpenSettings_key" value="true" />
    <int name="BackgroundColor_key" value="-16777182" />
    <long name="x" value="123" />
    <float name="y" value="1.5" />
    <set name="z">
        <string>a</string>
    </set>
    <string name="empty"></string>
</map>
)";

// Types matter as much as content: the 60 from a string element must stay a string, and the 123
// from a long element is expected as 64-bit, not as an int.
const PreferenceMap kPhoneValues = {
    {"FPS_key", std::string("60")},
    {"OpenSettings_key", true},
    {"BackgroundColor_key", std::int32_t{-16777182}},
    {"x", std::int64_t{123}},
    {"y", 1.5f},
    {"z", Set{"a"}},
    {"empty", std::string()},
};

// Unlike ==, this tells -0.0 from 0.0, which differ only in the sign bit.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PreferenceXmlTest, ReadsWhatPhonesWrite) {
    EXPECT_EQ(ParsePreferenceXml(kPhoneFile), kPhoneValues);
}

// The entries are not listed in key order, but the expected text is: b, e, i, l, none, s, set. An
// empty string keeps its pair of tags, while an empty set closes itself.
TEST(PreferenceXmlTest, WritesThePhoneLayout) {
    const PreferenceMap values = {
        {"b", false},
        {"i", std::int32_t{-2147483647 - 1}},
        {"l", std::int64_t{9223372036854775807}},
        {"s", std::string("60")},
        {"e", std::string()},
        {"set", Set{"a", "b"}},
        {"none", Set{}},
    };
    EXPECT_EQ(WritePreferenceXml(values),
              "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n"
              "<map>\n"
              "    <boolean name=\"b\" value=\"false\" />\n"
              "    <string name=\"e\"></string>\n"
              "    <int name=\"i\" value=\"-2147483648\" />\n"
              "    <long name=\"l\" value=\"9223372036854775807\" />\n"
              "    <set name=\"none\" />\n"
              "    <string name=\"s\">60</string>\n"
              "    <set name=\"set\">\n"
              "        <string>a</string>\n"
              "        <string>b</string>\n"
              "    </set>\n"
              "</map>\n");
    EXPECT_EQ(WritePreferenceXml({}),
              "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map />\n");
    EXPECT_EQ(ParsePreferenceXml(WritePreferenceXml(values)), values);
}

// Names are written as attributes, values and set members as element text, and XML readers treat
// whitespace differently in the two. A raw line feed in an attribute would be read back as a
// space, and a raw CR LF in text as a single LF.
TEST(PreferenceXmlTest, TrickyStringsRoundTripExactlyAsKeysValuesAndSetMembers) {
    const std::string cases[] = {
        "",
        " ",
        "  leading and trailing  ",
        "line\nbreak\n",
        "\n",
        "crlf\r\nand lone cr\r",
        "\ttab",
        "& < > \" '",
        "&amp; &lt; &#65; &unknown;",
        "]]> <![CDATA[ x ]]>",
        "<string name=\"evil\">x</string>",
        std::string("\x01\x02\x1f\x7f"),
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8C\x88",
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE("case: " + s);
        const PreferenceMap values = {{s, std::string(s)}, {"k" + s, Set{s, "x"}}};
        const std::string text = WritePreferenceXml(values);
        EXPECT_EQ(ParsePreferenceXml(text), values);
        // Control characters never go out raw: readers fold them.
        const std::string body = text.substr(text.find("<map"));
        for (const char c : body) {
            // Line feeds are let through because the layout itself uses them, so this loop cannot
            // notice one left raw in a value. The cast is needed because UTF-8 bytes such as 0xC3
            // are negative where char is signed and would fail the comparison.
            EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
        }
    }
}

// The table brackets the switch between plain and exponent form: 0.001 stays plain and 1e-4
// becomes 1.0E-4; 123456.7 stays plain and 1e7 becomes 1.0E7. A finite value has at least one
// digit after the point.
TEST(PreferenceXmlTest, FloatsAreWrittenAsPhonesWriteThemAndReadBackBitExact) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {1.5f, "1.5"},
        {1.0f, "1.0"},
        {-2.0f, "-2.0"},
        {0.1f, "0.1"},
        {0.001f, "0.001"},
        {1e-4f, "1.0E-4"},
        {123456.7f, "123456.7"},
        {1e7f, "1.0E7"},
        {1.25e10f, "1.25E10"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::max(), "3.4028235E38"},
        {std::numeric_limits<float>::denorm_min(), "1.0E-45"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = WritePreferenceXml({{"f", c.value}});
        // The quotes are part of the search so that the whole value must match; without them 1.0
        // would also be found in 1.0E7.
        EXPECT_NE(text.find(std::string("value=\"") + c.text + "\""), std::string::npos) << text;
        const float back = std::get<float>(ParsePreferenceXml(text).at("f"));
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(back));
        } else {
            EXPECT_TRUE(SameBits(back, c.value)) << back;
        }
    }
}

// These texts differ from the writer's layout yet must give plain values. In the character
// reference case, hex 41 and decimal 66 make the key AB, and hex 1F308 becomes the four bytes F0
// 9F 8C 88. CDATA joins the text around it, and a CR LF inside a string is read as one LF.
TEST(PreferenceXmlTest, AcceptsWellFormedVariantsOfTheFormat) {
    struct Case {
        const char* name;
        std::string text;
        PreferenceMap values;
    };
    const Case cases[] = {
        {"no declaration", "<map><int name=\"a\" value=\"+5\"/></map>", {{"a", std::int32_t{5}}}},
        {"byte order mark", "\xEF\xBB\xBF<map />", {}},
        {"comments",
         "<!-- c --><map><!-- c --><boolean name=\"a\" value=\"false\"/></map>",
         {{"a", false}}},
        {"self-closed string", "<map><string name=\"a\"/></map>", {{"a", std::string()}}},
        {"character references",
         "<map><string name=\"&#x41;&#66;\">&#233;&#x1F308;&#10;</string></map>",
         {{"AB", std::string("\xC3\xA9\xF0\x9F\x8C\x88\n")}}},
        {"cdata",
         "<map><string name=\"a\">x<![CDATA[<&>]]>y</string></map>",
         {{"a", std::string("x<&>y")}}},
        {"crlf line ends",
         "<map>\r\n<string name=\"a\">1\r\n2</string>\r\n</map>\r\n",
         {{"a", std::string("1\n2")}}},
        {"java float forms", "<map><float name=\"a\" value=\"1.0E10\"/></map>", {{"a", 1e10f}}},
        {"empty set", "<map><set name=\"a\"></set></map>", {{"a", Set{}}}},
        {"empty key", "<map><string name=\"\">v</string></map>", {{"", std::string("v")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsePreferenceXml(c.text), c.values);
    }
}

// One bad entry fails the whole parse; nothing is skipped or repaired. Limits are probed one step
// past the last good value, such as 2147483648 for int and code point 110000 hex. The UTF-8 cases
// cover a lead byte without its continuation (C3 28), a two-byte spelling of the slash (C0 AF) and
// an encoded surrogate (ED A0 80).
TEST(PreferenceXmlTest, RejectsWhatAPhoneCouldNotHaveWritten) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason; // part of the message
    };
    const Case cases[] = {
        {"empty", "", "no <map>"},
        {"not xml", "FPS_key=60\n", "outside the root"},
        {"only a declaration", "<?xml version='1.0' ?>\n", "no <map>"},
        {"wrong root", "<prefs />", "not <map>"},
        {"second root", "<map /><map />", "second root"},
        {"text after root", "<map />trailing", "outside the root"},
        {"text in map", "<map>stray</map>", "text in <map>"},
        {"attribute on map", "<map version=\"2\" />", "unexpected attribute"},
        {"unknown element", "<map><double name=\"a\" value=\"1\" /></map>", "unknown element"},
        {"entry without name", "<map><string>x</string></map>", "without 'name'"},
        {"value missing", "<map><int name=\"a\" /></map>", "without 'value'"},
        {"unknown attribute", "<map><int name=\"a\" value=\"1\" unit=\"s\" /></map>",
         "unexpected attribute"},
        {"int too big", "<map><int name=\"a\" value=\"2147483648\" /></map>", "32-bit"},
        {"int not a number", "<map><int name=\"a\" value=\"12abc\" /></map>", "32-bit"},
        {"int with spaces", "<map><int name=\"a\" value=\" 1\" /></map>", "32-bit"},
        {"int empty", "<map><int name=\"a\" value=\"\" /></map>", "32-bit"},
        {"long too big", "<map><long name=\"a\" value=\"9223372036854775808\" /></map>", "64-bit"},
        {"float garbage", "<map><float name=\"a\" value=\"1.5f\" /></map>", "float"},
        {"float overflow", "<map><float name=\"a\" value=\"1e999\" /></map>", "float"},
        {"boolean garbage", "<map><boolean name=\"a\" value=\"yes\" /></map>", "true or false"},
        {"text in int", "<map><int name=\"a\" value=\"1\">2</int></map>", "unexpected text"},
        {"element in string", "<map><string name=\"a\"><b/></string></map>", "unexpected element"},
        {"named set member", "<map><set name=\"a\"><string name=\"x\">1</string></set></map>",
         "unexpected attribute"},
        {"set member twice",
         "<map><set name=\"a\"><string>1</string><string>1</string></set></map>", "twice"},
        {"int in set", "<map><set name=\"a\"><int>1</int></set></map>", "in <set>"},
        {"key twice",
         "<map><string name=\"a\">1</string><boolean name=\"a\" value=\"true\"/></map>",
         "appears twice"},
        {"unknown entity", "<map><string name=\"a\">&nbsp;</string></map>", "unknown entity"},
        {"bare ampersand", "<map><string name=\"a\">a & b</string></map>", "'&'"},
        {"unterminated entity", "<map><string name=\"a\">a &amp</string></map>", "'&'"},
        {"nul reference", "<map><string name=\"a\">&#0;</string></map>", "character reference"},
        {"surrogate reference", "<map><string name=\"a\">&#xD800;</string></map>",
         "character reference"},
        {"reference past unicode", "<map><string name=\"a\">&#x110000;</string></map>",
         "character reference"},
        {"raw < in attribute", "<map><string name=\"a<b\">1</string></map>", "'<'"},
        {"nul byte", std::string("<map><string name=\"a\">x") + '\0' + "y</string></map>", "NUL"},
        {"invalid utf-8", "<map><string name=\"a\">\xC3\x28</string></map>", "UTF-8"},
        {"overlong utf-8", "<map><string name=\"a\">\xC0\xAF</string></map>", "UTF-8"},
        {"utf-16 surrogate in utf-8", "<map><string name=\"a\">\xED\xA0\x80</string></map>",
         "UTF-8"},
        {"latin-1 declared", "<?xml version='1.0' encoding='ISO-8859-1' ?><map />", "not UTF-8"},
        {"declaration not first", "<!-- c --><?xml version='1.0' ?><map />", "not at the start"},
        {"unclosed", "<map><string name=\"a\">1</string>", "mismatch"},
        {"mismatched tags", "<map><string name=\"a\">1</int></map>", "mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const PreferenceMap values = ParsePreferenceXml(c.text);
            // Not fatal, so the remaining cases still run. An exception of another type is not
            // caught here and ends the test as a failure.
            ADD_FAILURE() << "accepted, " << values.size() << " entries";
        } catch (const PreferenceFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // The offset may equal the size, meaning the end of the text; for the empty text it
            // has to be 0.
            EXPECT_LE(e.offset(), c.text.size());
        }
    }
}

// The bad value is an attribute, but the position is that of its element: four spaces and the
// opening bracket put int at column 6, counted from 1, while the offset counts from 0 and is 42
// here.
TEST(PreferenceXmlTest, ErrorsSayWhereTheyAre) {
    const std::string text = "<map>\n    <int name=\"a\" value=\"1\" />\n    <int name=\"b\" "
                             "value=\"x\" />\n</map>\n";
    try {
        ParsePreferenceXml(text);
        FAIL() << "accepted";
    } catch (const PreferenceFormatError& e) {
        EXPECT_EQ(e.line(), 3u);
        EXPECT_EQ(e.column(), 6u); // the element's name
        EXPECT_EQ(text.substr(e.offset(), 3), "int");
        EXPECT_NE(e.reason().find("'b'"), std::string::npos) << e.reason();
        EXPECT_EQ(std::string(e.what()).rfind("line 3, column 6: ", 0), 0u) << e.what();
    }
}

// A million bytes sit in turn in a bad value, in the name of a bad entry, in a repeated key and in
// the name of a set with a repeated member. The message has to stay under 300 bytes and state the
// full length.
TEST(PreferenceXmlTest, ErrorsQuoteOnlyTheStartOfAHugeNameOrValue) {
    const std::string huge(1'000'000, 'v');
    const std::string cases[] = {
        "<map><int name=\"a\" value=\"" + huge + "\" /></map>",
        "<map><int name=\"" + huge + "\" value=\"x\" /></map>",
        "<map><string name=\"" + huge + "\">1</string><string name=\"" + huge +
            "\">2</string></map>",
        "<map><set name=\"" + huge + "\"><string>1</string><string>1</string></set></map>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 30));
        try {
            ParsePreferenceXml(text);
            ADD_FAILURE() << "accepted";
        } catch (const PreferenceFormatError& e) {
            EXPECT_LT(std::string(e.what()).size(), 300u);
            EXPECT_NE(std::string(e.what()).find("(1000000 bytes)"), std::string::npos);
        }
    }
}

// A file cut off at any byte must never be read as a smaller map. The text ends in the closing map
// tag and a line feed, so only two lengths may parse, with and without that last byte, and both
// must give the full values.
TEST(PreferenceXmlTest, EveryTruncatedPrefixParsesWholeOrThrows) {
    const std::string full = WritePreferenceXml(ParsePreferenceXml(kPhoneFile));
    ASSERT_EQ(full.back(), '\n');
    const std::size_t closed = full.rfind("</map>") + std::strlen("</map>");
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        const std::string prefix = full.substr(0, n);
        try {
            EXPECT_EQ(ParsePreferenceXml(prefix), kPhoneValues);
            EXPECT_GE(n, closed); // only a complete map may parse
        } catch (const PreferenceFormatError& e) {
            EXPECT_LT(n, closed);
            EXPECT_LE(e.offset(), n);
            EXPECT_GE(e.line(), 1u);
        }
    }
}

// The writer refuses such text in a key, a value or a set member instead of producing a file the
// parser would reject. 0xFF never occurs in UTF-8, and E6 97 is a three-byte character missing its
// last byte, A5.
TEST(PreferenceXmlTest, WritingRefusesTextXmlCannotCarry) {
    // The length is given because the constructor would otherwise stop at the NUL and keep just
    // the first letter.
    const std::string nul("a\0b", 3);
    EXPECT_THROW(WritePreferenceXml({{"k", nul}}), std::invalid_argument);
    EXPECT_THROW(WritePreferenceXml({{nul, std::string("v")}}), std::invalid_argument);
    EXPECT_THROW(WritePreferenceXml({{"k", Set{"\xFF"}}}), std::invalid_argument);
    EXPECT_THROW(CheckPreferenceText("\xE6\x97", "value"), std::invalid_argument);
    EXPECT_NO_THROW(CheckPreferenceText("\xE6\x97\xA5", "value"));
}

} // namespace
} // namespace wp
