/*
 * Pins down the table of trail gradients and the way the manager installs an entry on the particle
 * trails. The first group reads the catalogue directly and checks key counts, time ranges,
 * ordering and the shared alpha envelope. The second group goes through SetColorGradientType and
 * compares what arrives in the trail's colour setting with the same table. An index outside the
 * catalogue leaves the trail as it was and logs a warning, whereas a missing emitter throws.
 */
#include "scene/GradientCatalogue.h"
#include "scene/WallpaperFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace wp::testing {
namespace {

std::size_t CountOf(std::size_t index) {
    return GradientCatalogue::Keys(index).size();
}

TEST(GradientCatalogueTest, KeyCountsPerEntry) {
    // Groups entry indices by their number of keys, so a changed entry shows up as an index in the
    // wrong group.
    std::map<std::size_t, std::set<std::size_t>> byCount;
    for (std::size_t i = 0; i < GradientCatalogue::kEntryCount; ++i)
        byCount[CountOf(i)].insert(i);
    EXPECT_EQ(byCount[4], (std::set<std::size_t>{31, 37}));
    EXPECT_EQ(byCount[5].size(), 14u);
    EXPECT_EQ(byCount[6].size(), 15u);
    EXPECT_EQ(byCount[7], (std::set<std::size_t>{4, 10, 18, 38}));
    EXPECT_EQ(byCount[8], (std::set<std::size_t>{7, 9, 17, 29, 39, 40}));
    // The five groups cover the whole catalogue: 2 + 14 + 15 + 4 + 6 = 41 entries. A sixth group
    // would mean an entry with an unexpected count.
    EXPECT_EQ(byCount.size(), 5u);
    EXPECT_THROW(GradientCatalogue::Keys(41), std::out_of_range);
}

TEST(GradientCatalogueTest, FirstAndLastKeyTimes) {
    // These entries share one late first key; 9 and 36 have their own, and the others start at 0.
    // Entry 32 is the only one whose last key comes before 1.
    const std::set<std::size_t> lateStart{3, 5, 10, 13, 14, 15, 19, 20, 22, 40};
    for (std::size_t i = 0; i < GradientCatalogue::kEntryCount; ++i) {
        SCOPED_TRACE(i);
        const auto keys = GradientCatalogue::Keys(i);
        float first = 0.0f;
        if (lateStart.count(i))
            first = 0.001632715f;
        else if (i == 9)
            first = 0.06361486f;
        else if (i == 36)
            first = 0.09950408f;
        EXPECT_EQ(keys.front().time, first);
        EXPECT_EQ(keys.back().time, i == 32 ? 0.9494316f : 1.0f);
    }
}

TEST(GradientCatalogueTest, TimesIncreaseAndSitOnSixteenBitSteps) {
    for (std::size_t i = 0; i < GradientCatalogue::kEntryCount; ++i) {
        SCOPED_TRACE(i);
        const auto keys = GradientCatalogue::Keys(i);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (k > 0) {
                // The comparison is strict, so two keys at the same time are not allowed.
                EXPECT_LT(keys[k - 1].time, keys[k].time);
            }
            // Times are multiples of 1/65535: 0.001632715 × 65535 is about 107. The product is
            // taken in double, and the 0.01 tolerance covers the rounding already in the stored
            // float, which near 1 amounts to about 0.002 steps.
            const double steps = static_cast<double>(keys[k].time) * 65535.0;
            EXPECT_NEAR(steps, std::round(steps), 0.01);
        }
    }
}

TEST(GradientCatalogueTest, AlphaEnvelopeFadesInAndOut) {
    const auto alpha = GradientCatalogue::AlphaEnvelope();
    ASSERT_EQ(alpha.size(), 4u);
    // Each key holds the alpha first and the time second, so the trail is fully opaque from 0.03
    // to 0.97 of its range.
    EXPECT_EQ(alpha[0], (AlphaKey{0.0f, 0.0f}));
    EXPECT_EQ(alpha[1], (AlphaKey{1.0f, 0.03f}));
    EXPECT_EQ(alpha[2], (AlphaKey{1.0f, 0.97f}));
    EXPECT_EQ(alpha[3], (AlphaKey{0.0f, 1.0f}));
}

class InstallGradientTest : public WallpaperFixture {};

TEST_F(InstallGradientTest, EveryEntryInstallsItsKeysAsBytesRoundTripAndTheEnvelope) {
    for (std::int32_t g = 0; g < 41; ++g) {
        SCOPED_TRACE(g);
        manager->SetColorGradientType(g);
        const ColorSetting& setting = particles->trails.colorOverLifetime;
        EXPECT_EQ(setting.mode, GradientMode::Gradient);
        EXPECT_TRUE(setting.hasGradient);
        EXPECT_FALSE(setting.hasGradientMin);
        // The flat colours and the minimum gradient must be reset, leaving the gradient as the
        // only colour source in the setting.
        EXPECT_EQ(setting.color, (RgbaF{0, 0, 0, 0}));
        EXPECT_EQ(setting.colorMin, (RgbaF{0, 0, 0, 0}));

        const auto table = GradientCatalogue::Keys(static_cast<std::size_t>(g));
        const auto& installed = setting.gradient.colorKeys();
        ASSERT_EQ(installed.size(), table.size());
        for (std::size_t k = 0; k < table.size(); ++k) {
            EXPECT_EQ(installed[k].time, table[k].time);
            // Colour keys stay opaque because fading is left to the separate alpha keys.
            EXPECT_EQ(installed[k].color.a, 1.0f);
            // Colours are compared after conversion back to bytes, so the float form must keep
            // each table byte exactly.
            EXPECT_EQ(ToRgba8(installed[k].color),
                      (Rgba8{table[k].r, table[k].g, table[k].b, 255}));
        }
        const auto envelope = GradientCatalogue::AlphaEnvelope();
        // Passing both end iterators makes a difference in length fail as well as a difference in
        // content.
        EXPECT_TRUE(std::equal(envelope.begin(), envelope.end(),
                               setting.gradient.alphaKeys().begin(),
                               setting.gradient.alphaKeys().end()));
    }
}

TEST_F(InstallGradientTest, FirstEntryRunsFromDeepBlueToCrimson) {
    manager->SetColorGradientType(0);
    const auto& keys = TrailGradient().colorKeys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys.front(), (ColorKey{ToRgbaF({3, 18, 166, 255}), 0.0f}));
    EXPECT_EQ(keys.back(), (ColorKey{ToRgbaF({162, 0, 57, 255}), 1.0f}));
    EXPECT_EQ(keys[1].color.g, 0.25882354f); // 66 / 255
}

TEST_F(InstallGradientTest, SameIndexTwiceGivesEqualGradients) {
    manager->SetColorGradientType(17);
    // This has to be a copy; a reference would follow the second install and compare the setting
    // with itself.
    const ColorSetting first = particles->trails.colorOverLifetime;
    manager->SetColorGradientType(17);
    EXPECT_EQ(particles->trails.colorOverLifetime, first);
}

TEST_F(InstallGradientTest, IndexOutsideCatalogueKeepsTrailGradientAndIsLoggedOnce) {
    manager->SetColorGradientType(12);
    const ColorSetting before = particles->trails.colorOverLifetime;
    engine.log().Clear();
    // The repeated 41 and -1 add no lines, so five calls log three warnings, one for each distinct
    // index.
    for (std::int32_t g : {41, -1, 1000, 41, -1}) {
        SCOPED_TRACE(g);
        EXPECT_NO_THROW(manager->SetColorGradientType(g));
        EXPECT_EQ(particles->trails.colorOverLifetime, before);
    }
    const auto& lines = engine.log().lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    EXPECT_NE(lines[0].text.find("gradient 41 is outside the catalogue"), std::string::npos)
        << lines[0].text;
    // The space after -1 keeps the search from matching a longer number such as -10.
    EXPECT_NE(lines[1].text.find("gradient -1 "), std::string::npos) << lines[1].text;
}

TEST_F(InstallGradientTest, MissingEmitterIsAnError) {
    // Two separate failures are covered: first the object is still referenced but has lost its
    // particle component, then the reference itself is null.
    emitter->DestroyComponent(*particles);
    EXPECT_THROW(manager->SetColorGradientType(0), std::runtime_error);
    manager->activeParticle = nullptr;
    EXPECT_THROW(manager->SetColorGradientType(0), std::runtime_error);
}

} // namespace
} // namespace wp::testing
