/*
 * Fixes the behaviour of the engine's small building blocks without a scene: colours, gradients,
 * bounds, random numbers, time and input. A test makes its own object, so none depends on another.
 * Time and input move on in BeginFrame: a test sets the clock or feeds events first, begins a
 * frame, and reads what that frame shows.
 */
#include "platform/engine/Bounds.h"
#include "platform/engine/Color.h"
#include "platform/engine/Gradient.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/touch/Input.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace wp {
namespace {

TEST(ColorTest, EveryByteSurvivesTheTripToFloatAndBack) {
    for (int b = 0; b < 256; ++b) {
        const auto v = static_cast<std::uint8_t>(b);
        EXPECT_EQ(ToRgba8(ToRgbaF({v, v, v, v})), (Rgba8{v, v, v, v})) << b;
    }
    // Values outside 0 to 1 are clamped, and 0.5 * 255 = 127.5 comes out as 127, not 128.
    EXPECT_EQ(ToRgba8({1.5f, -0.2f, 0.5f, 1.0f}), (Rgba8{255, 0, 127, 255}));
    EXPECT_FLOAT_EQ(ToRgbaF({66, 0, 0, 0}).r, 0.25882354f);
}

TEST(GradientTest, BlendsLinearlyAndHoldsOutsideTheKeys) {
    Gradient g;
    const ColorKey ck[] = {{{1, 0, 0, 1}, 0.2f}, {{0, 0, 1, 1}, 0.6f}};
    const AlphaKey ak[] = {{0, 0}, {1, 0.5f}};
    g.SetKeys(ck, ak);
    // Colour and alpha have separate keys: 0.4 is halfway between the colour keys at 0.2 and 0.6,
    // while alpha has gone 0.4 / 0.5 = 0.8 of its way.
    RgbaF c = g.Evaluate(0.4f);
    EXPECT_NEAR(c.r, 0.5f, 1e-6f);
    EXPECT_NEAR(c.b, 0.5f, 1e-6f);
    EXPECT_NEAR(c.a, 0.8f, 1e-6f);
    EXPECT_EQ(g.Evaluate(0.0f).r, 1.0f);
    EXPECT_EQ(g.Evaluate(1.0f).b, 1.0f);
    EXPECT_EQ(g.Evaluate(1.0f).a, 1.0f);
}

TEST(GradientTest, RejectsMoreThanEightKeysAndKeepsItsKeys) {
    Gradient g;
    const Gradient before = g;
    std::vector<ColorKey> nine(9);
    EXPECT_THROW(g.SetKeys(nine, {}), std::invalid_argument);
    // The count is checked before anything is stored, so a refused call leaves the old keys.
    EXPECT_EQ(g, before);
    std::vector<ColorKey> eight(8);
    EXPECT_NO_THROW(g.SetKeys(eight, {}));
    EXPECT_EQ(g.colorKeys().size(), 8u);
}

TEST(GradientTest, MinMaxGradientFollowsItsMode) {
    Gradient g;
    const ColorKey ck[] = {{{0, 1, 0, 1}, 0}};
    g.SetKeys(ck, {});
    const ColorSetting m = ColorSetting::FromGradient(g);
    EXPECT_EQ(m.mode, GradientMode::Gradient);
    EXPECT_EQ(m.Evaluate(0.3f).g, 1.0f);
    // In gradient mode the plain colour stays at zero and plays no part in Evaluate.
    EXPECT_EQ(m.color, (RgbaF{0, 0, 0, 0}));
    EXPECT_EQ(ColorSetting::FromColor({0.5f, 0, 0, 1}).Evaluate(0.9f).r, 0.5f);
}

TEST(BoundsTest, EncapsulateGrowsToHoldBoth) {
    // A box of no size still counts as the point (5, 0, 0), which is why the result reaches 5 in
    // x.
    Bounds b{{5, 0, 0}, {0, 0, 0}};
    b.Encapsulate(Bounds::FromMinMax({-1, -1, 0}, {1, 1, 0}));
    EXPECT_EQ(b.min(), glm::vec3(-1, -1, 0));
    EXPECT_EQ(b.max(), glm::vec3(5, 1, 0));
}

TEST(RandomTest, RangeIsHalfOpenAndSeeded) {
    Random a(7), b(7);
    std::vector<int> seen(5, 0);
    for (int i = 0; i < 2000; ++i) {
        const int r = a.Range(10, 15);
        ASSERT_GE(r, 10);
        ASSERT_LT(r, 15);
        ++seen[static_cast<std::size_t>(r - 10)];
        EXPECT_EQ(r, b.Range(10, 15));
    }
    // Five values in 2000 draws make about 400 each; 300 leaves room for chance, and the fixed
    // seed repeats the same draws.
    for (int n : seen)
        EXPECT_GT(n, 300);
    // An empty or reversed range gives its first bound.
    EXPECT_EQ(a.Range(30, 30), 30);
    EXPECT_EQ(a.Range(30, 20), 30);
}

TEST(TimeTest, FixedStepAdvancesEveryClockByTheStep) {
    Time t;
    t.SetWallClock(ParseDateTime("2026-03-01T10:00:00"));
    t.SetFixedStep(0.5f);
    // With a fixed step the time passed in is ignored. The first frame is at time 0 but already
    // reports a full step as its delta.
    t.BeginFrame(99);
    EXPECT_EQ(t.time(), 0.0f);
    EXPECT_EQ(t.deltaTime(), 0.5f);
    t.BeginFrame(99);
    EXPECT_EQ(t.deltaTime(), 0.5f);
    EXPECT_EQ(t.time(), 0.5f);
    EXPECT_EQ(t.realtimeSinceStartup(), 0.5f);
    EXPECT_EQ(FormatDateTime(t.Now()), "2026-03-01T10:00:00.5000000");
    t.ShiftWallClock({-3600 * kTicksPerSecond});
    EXPECT_EQ(FormatDateTime(t.Now()), "2026-03-01T09:00:00.5000000");
}

TEST(TimeTest, RealModeCutsALongPause) {
    Time t;
    t.BeginFrame(0);
    t.BeginFrame(30.0);
    // The pause of 30 seconds is cut only in the delta; the real time since startup keeps all of
    // it.
    EXPECT_EQ(t.deltaTime(), t.maximumDeltaTime());
    EXPECT_EQ(t.realtimeSinceStartup(), 30.0f);
}

TEST(TimeTest, ParsesOnlyRealDates) {
    EXPECT_EQ(FormatDateTime(ParseDateTime("2024-02-29 23:59:59.25")),
              "2024-02-29T23:59:59.2500000");
    EXPECT_EQ(ParseDateTime("0001-01-01T00:00:00").ticks, 0);
    // A day missing from that year, a month 13, no time of day, plain junk, and a zone letter
    // after a good date.
    for (const char* bad : {"2023-02-29T00:00:00", "2026-13-01T00:00:00", "2026-01-01", "x",
                            "2026-01-01T00:00:00Z"}) {
        EXPECT_THROW(ParseDateTime(bad), std::invalid_argument) << bad;
    }
}

TEST(InputTest, ATapBetweenFramesIsSeenBeganThenEnded) {
    Input in;
    // Both events arrive before the first frame, yet each phase gets a frame of its own; otherwise
    // a quick tap would be lost.
    in.TouchDown(3, {10, 20});
    in.TouchUp(3, {10, 20});
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST(InputTest, KeysAndMouseDownLastOneFrame) {
    Input in;
    in.KeyDown(keys::kEscape);
    // Unlike a touch, a key pressed and released before the frame shows as down and as no longer
    // held in the same frame.
    in.KeyUp(keys::kEscape);
    in.KeyDown(keys::kMenu);
    in.MouseDown(0, {1, 1});
    in.BeginFrame();
    EXPECT_TRUE(in.GetKeyDown(keys::kEscape));
    EXPECT_FALSE(in.GetKey(keys::kEscape));
    EXPECT_TRUE(in.GetKey(keys::kMenu));
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    in.BeginFrame();
    EXPECT_FALSE(in.GetKeyDown(keys::kMenu));
    EXPECT_TRUE(in.GetKey(keys::kMenu));
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
}

} // namespace
} // namespace wp
