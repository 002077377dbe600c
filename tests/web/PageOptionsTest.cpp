// The page's address: preference keys with the wallpaper's own text rules and ranges, the
// page's run options, and a clear line for every parameter that is not used.
#include "web/PageOptions.h"

#include "platform/host/MemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wp {
namespace {

// Feeds query strings to ParsePageOptions and checks where a parameter lands: a setting in
// preferences, a run option in its own optional member, a refused one as a line in problems. Here
// three settings of different types pass, and ApplyPreferences then carries them into a store that
// is read back by type. The escape %23 is a '#', and the colour #102030 gains ff as its top byte,
// giving 0xff102030.
TEST(PageOptionsTest, KnownKeysAreStoredAsTheWallpaperStoresThem) {
    const PageOptions o = ParsePageOptions(
        "?ColorGradient_key=12&CameraGyroMoveAuto_key=true&BackgroundColor_key=%23102030");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(o.problems.empty()) << o.problems.front();
    ASSERT_EQ(o.preferences.size(), 3u);
    // std::get throws when another type is held, so these lines check the stored type too: the
    // gradient stays text although it looks like a number.
    EXPECT_EQ(std::get<std::string>(*o.preferences.at("ColorGradient_key")), "12");
    EXPECT_EQ(std::get<bool>(*o.preferences.at("CameraGyroMoveAuto_key")), true);
    EXPECT_EQ(std::get<std::int32_t>(*o.preferences.at("BackgroundColor_key")),
              static_cast<std::int32_t>(0xff102030u));

    MemoryPreferenceStore store;
    ApplyPreferences(store, o.preferences);
    // The fallbacks differ from the expected values, so a key that was not written fails here.
    EXPECT_EQ(store.GetString("ColorGradient_key", ""), "12");
    EXPECT_TRUE(store.GetBool("CameraGyroMoveAuto_key", false));
    EXPECT_EQ(store.GetInt("BackgroundColor_key", 0), static_cast<std::int32_t>(0xff102030u));
}

TEST(PageOptionsTest, EveryUnusedParameterIsNamedAndChangesNothing) {
    struct Case {
        const char* query;
        // Cases that stop after the colon leave the wording of the reason free.
        const char* problemStart;
    };
    const Case cases[] = {
        {"ColorGradient_key=99", "ColorGradient_key=99: "},
        {"ColorGradient_key=twelve", "ColorGradient_key=twelve: "},
        {"CameraGyroMoveAuto_key=yes", "CameraGyroMoveAuto_key=yes: "},
        {"Colour_key=1", "Colour_key=1: not a setting of this wallpaper"},
        {"seed=-3", "seed=-3: not a whole number"},
        {"dt=0", "dt=0: takes seconds"},
        {"frames=0", "frames=0: takes a whole number"},
        {"clock=noon", "clock=noon: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const PageOptions o = ParsePageOptions(c.query);
        ASSERT_EQ(o.problems.size(), 1u);
        // rfind from position 0 can match only at the start, so a result of 0 means the line
        // begins with problemStart.
        EXPECT_EQ(o.problems[0].rfind(c.problemStart, 0), 0u) << o.problems[0];
        EXPECT_TRUE(o.preferences.empty());
        // Tests presence, not value: a seed of 0 would count as set.
        EXPECT_FALSE(o.seed || o.fixedStep || o.frames || o.clock);
    }
}

TEST(PageOptionsTest, RunOptionsAndEscapesAreRead) {
    // The clock's colons arrive escaped as %3A, so they must be decoded before the time is parsed.
    const PageOptions o =
        ParsePageOptions("seed=7&dt=0.02&warmup=10&frames=3&clock=2025-01-01T12%3A00%3A00&&x");
    EXPECT_EQ(o.seed, 7u);
    EXPECT_FLOAT_EQ(*o.fixedStep, 0.02f);
    EXPECT_FLOAT_EQ(*o.warmupSeconds, 10.0f);
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.clock->ticks, ParseDateTime("2025-01-01T12:00:00").ticks);
    ASSERT_EQ(o.problems.size(), 1u); // "x", and the empty pair is no parameter
    EXPECT_EQ(o.problems[0], "x=: not a setting of this wallpaper");
    // A broken escape stays as typed; '+' is a space.
    EXPECT_EQ(ParsePageOptions("a%2=1+2").problems[0], "a%2=1 2: not a setting of this wallpaper");
}

TEST(PageOptionsTest, TheAddressHoldsAQualityWithRunsWordsAndRefusesOthers) {
    using Mode = QualityChoice::Mode;
    struct Case {
        const char* query;
        // Empty where the value is refused; the loop then expects exactly one problem.
        std::optional<QualityChoice> quality;
    };
    const Case cases[] = {
        {"quality=automatic", QualityChoice{Mode::Automatic}},
        {"quality=battery-saver", QualityChoice{Mode::BatterySaver}},
        {"quality=best", QualityChoice{Mode::Best}},
        {"quality=3", QualityChoice{Mode::Step, 3}},
        {"quality=fast", std::nullopt},
        {"quality=-1", std::nullopt},
        {"quality=", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const PageOptions o = ParsePageOptions(c.query);
        EXPECT_EQ(o.quality, c.quality);
        EXPECT_TRUE(o.preferences.empty()); // a hold for this load, never stored
        if (c.quality) {
            EXPECT_TRUE(o.problems.empty()) << o.problems.front();
        } else {
            ASSERT_EQ(o.problems.size(), 1u);
            EXPECT_NE(o.problems[0].find(": takes automatic, battery-saver, best or a step"),
                      std::string::npos)
                << o.problems[0];
        }
    }
}

} // namespace
} // namespace wp
