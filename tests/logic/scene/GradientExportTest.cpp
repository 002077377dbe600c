/*
 * Checks the text that GetColors logs for the installed trail gradient, and the static colour,
 * time and hex conversions. The export tests put a gradient in place, either directly through
 * Install or through SetColorGradientType, and read the two logged lines back with Export. They
 * run under a global locale with a decimal comma, so a number formatted by that locale would show
 * up as wrong text. The conversion tests need no scene and call the static functions directly.
 */
#include "scene/GradientCatalogue.h"
#include "scene/WallpaperFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale>
#include <regex>

namespace wp {

// Forwards to two Manager conversions that these tests call only through here; the other
// conversions are called on Manager itself.
struct ManagerTestAccess {
    static Rgba8 UIntToColor(std::uint32_t c) { return Manager::UIntToColor(c); }
    static float ToFloat(std::uint32_t l) { return Manager::ToFloat(l); }
};

namespace testing {
namespace {

// Would print 1234567 as 1.234.567 and 0.5 as 0,5, so the export has to avoid both the comma and
// the grouping.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Puts a decimal-comma locale in place for the scope of a test.
class CommaLocale {
public:
    // std::locale::global returns the locale it replaces, which is kept for the destructor. The
    // facet is created with a reference count of zero, so the locale owns it and deletes it.
    CommaLocale()
        : previous_(std::locale::global(std::locale(std::locale::classic(), new DecimalComma))) {}
    ~CommaLocale() { std::locale::global(previous_); }

private:
    std::locale previous_;
};

class GradientExportTest : public WallpaperFixture {
protected:
    // Writes straight to the particle system, so colours and times that no catalogue entry has can
    // be exported too.
    void Install(std::vector<ColorKey> keys) {
        Gradient g;
        g.SetKeys(keys, GradientCatalogue::AlphaEnvelope());
        particles->trails.colorOverLifetime = ColorSetting::FromGradient(g);
    }
    // The export line and the separator after it.
    std::pair<std::string, std::string> Export() {
        engine.log().Clear();
        manager->GetColors();
        const auto& lines = engine.log().lines();
        EXPECT_EQ(lines.size(), 2u);
        // A wrong line count gives two empty strings instead of an index past the end; the
        // callers' text checks then fail as well.
        if (lines.size() != 2)
            return {};
        return {lines[0].text, lines[1].text};
    }
    // Constructed after the base fixture but before SetUp, so scene building and the test body
    // both run with the comma in force.
    CommaLocale commaLocale;
};

TEST_F(GradientExportTest, TwoKeyGradientExportsAsSourceText) {
    Install({{ToRgbaF({3, 18, 166, 255}), 0.0f}, {ToRgbaF({162, 0, 57, 255}), 1.0f}});
    const auto [line, separator] = Export();
    // The integers are ARGB in two's complement: bytes 3, 18, 166 with alpha 255 make 0xFF0312A6,
    // which is 201382 - 16777216 = -16575834.
    EXPECT_EQ(line,
              "gck = new ColorKey[2]; gak = new AlphaKey[4];"
              "gck[0].color = ToColor(-16575834); gck[0].time = 0f;"
              "gck[1].color = ToColor(-6160327); gck[1].time = 1f;"
              "gak[0].alpha = 0f; gak[0].time = 0.0f; gak[1].alpha = 1f; gak[1].time = 0.03f; "
              "gak[2].alpha = 1f; gak[2].time = 0.97f; gak[3].alpha = 0f; gak[3].time = 1f;");
    EXPECT_EQ(separator, "------");
}

// Fixed notation holds from 0.0001 up to seven integer digits: 1234567 stays whole, while 12345678
// needs eight and becomes 1.234568E+07.
TEST_F(GradientExportTest, TimesUseSevenDigitGeneralFormatWithAPoint) {
    struct Case {
        float time;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {1.0f, "1"},
        {0.5f, "0.5"},
        {ManagerTestAccess::ToFloat(32286), "0.4926528"},
        {ManagerTestAccess::ToFloat(107), "0.001632715"},
        {0.0001f, "0.0001"},
        {ManagerTestAccess::ToFloat(1), "1.525902E-05"},
        {0.00001f, "1E-05"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568E+07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Install({{ToRgbaF({255, 255, 255, 255}), c.time}});
        const std::string line = Export().first;
        // The search text ends in "f;" so that a longer number with the same start does not match.
        EXPECT_NE(line.find(std::string("gck[0].time = ") + c.text + "f;"), std::string::npos)
            << line;
    }
}

TEST_F(GradientExportTest, InstalledEntriesExportTheirBytesAndTimesBack) {
    const std::regex key(
        R"(gck\[(\d+)\]\.color = ToColor\((-?\d+)\); gck\[\d+\]\.time = ([^f]+)f;)");
    for (std::int32_t g = 0; g < 41; ++g) {
        SCOPED_TRACE(g);
        manager->SetColorGradientType(g);
        const std::string line = Export().first;
        const auto table = GradientCatalogue::Keys(static_cast<std::size_t>(g));
        EXPECT_EQ(line.rfind("gck = new ColorKey[" + std::to_string(table.size()) + "];", 0), 0u);
        std::size_t n = 0;
        // The iterator refers to line and key without copying them, so both must be named objects
        // that outlive the loop.
        for (auto it = std::sregex_iterator(line.begin(), line.end(), key);
             it != std::sregex_iterator(); ++it, ++n) {
            // Stops before table is indexed past its end when too many keys were exported; the
            // count check after the loop catches too few.
            ASSERT_LT(n, table.size());
            const Rgba8 c = Manager::ToColor(std::stoi((*it)[2]));
            EXPECT_EQ(c, (Rgba8{table[n].r, table[n].g, table[n].b, 255}));
            const std::string time = (*it)[3];
            // Seven digits do not identify every float, so this exact comparison also demands that
            // the catalogue's times survive the shortened text.
            EXPECT_EQ(std::strtof(time.c_str(), nullptr), table[n].time) << time;
        }
        EXPECT_EQ(n, table.size());
    }
    // The loop compares parsed values and would accept another spelling, so two exact texts are
    // fixed here. The first is 107 / 65535.
    manager->SetColorGradientType(3);
    EXPECT_NE(Export().first.find("gck[0].time = 0.001632715f;"), std::string::npos);
    manager->SetColorGradientType(32);
    EXPECT_NE(Export().first.find("gck[4].time = 0.9494316f;"), std::string::npos);
}

// A plain colour and a missing emitter must both throw before the first line is logged, so no half
// export is left behind.
TEST_F(GradientExportTest, NothingIsLoggedWithoutAGradient) {
    particles->trails.colorOverLifetime = ColorSetting::FromColor({1, 0, 0, 1});
    engine.log().Clear();
    EXPECT_THROW(manager->GetColors(), std::runtime_error);
    manager->activeParticle = nullptr;
    EXPECT_THROW(manager->GetColors(), std::runtime_error);
    EXPECT_TRUE(engine.log().lines().empty());
}

TEST(ColourConversionTest, IntegerHexAndByteForms) {
    EXPECT_EQ(Manager::ToHexString(Rgba8{3, 18, 166, 255}), "FF0312A6");
    // Channels are clamped to 0..1 first, and 0.5 * 255 = 127.5 becomes 7F, not 80.
    EXPECT_EQ(Manager::ToHexString(RgbaF{1.5f, -0.2f, 0.5f, 1.0f}), "FFFF007F");
    struct Case {
        RgbaF colour;
        std::int32_t value;
    };
    const Case cases[] = {
        {ToRgbaF({3, 18, 166, 255}), -16575834},
        {{1, 1, 1, 1}, -1},
        {{0, 0, 0, 1}, -16777216},
        {{0, 0, 0, 0}, 0},
        {{1, 0, 0, 0}, 16711680},
        {{1.5f, -0.2f, 0.5f, 1.0f}, -65409},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Manager::ColorToInt(c.colour), c.value);
    }
    EXPECT_EQ(Manager::ToColor(-16575834), (Rgba8{3, 18, 166, 255}));
    EXPECT_EQ(Manager::ToColor(16711680), (Rgba8{255, 0, 0, 255}));
    // The byte order is reversed here: 287454020 is 0x11223344, and red comes from the lowest
    // byte, alpha from the highest.
    EXPECT_EQ(ManagerTestAccess::UIntToColor(287454020u), (Rgba8{68, 51, 34, 17}));
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        ASSERT_EQ(ToRgba8(ToRgbaF({byte, byte, byte, byte})), (Rgba8{byte, byte, byte, byte}));
    }
}

TEST(ColourConversionTest, KeyTimesFromSixteenBits) {
    EXPECT_EQ(ManagerTestAccess::ToFloat(0), 0.0f);
    EXPECT_EQ(ManagerTestAccess::ToFloat(65535), 1.0f);
    EXPECT_EQ(ManagerTestAccess::ToFloat(131070), 2.0f);
}

TEST(ColourConversionTest, HexToIntAcceptsEightSignificantDigits) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case good[] = {
        {"ff", 255}, {"FFFFFFFF", -1}, {" 0012\t", 18}, {"000000001", 1}, {"7fffffff", 2147483647}};
    for (const Case& c : good) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Manager::HexToInt(c.text), c.value);
    }
    // std::stoi with base 16 would take the prefix and the signs, and would stop quietly at the
    // space or the g; here the whole trimmed text must be digits.
    for (const char* bad : {"", " ", "xyz", "0x10", "-1", "+1", "1 2", "12g"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Manager::HexToInt(bad), std::invalid_argument);
    }
    // More than eight significant digits is an overflow, a kind of its own.
    EXPECT_THROW(Manager::HexToInt("123456789"), std::out_of_range);
}

} // namespace
} // namespace testing
} // namespace wp
