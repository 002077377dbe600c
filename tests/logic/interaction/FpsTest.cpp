// The frame-time overlay: the readout's text and rounding, the label's rectangle and
// style, the moving average and the pinned frame-rate target.
#include "interaction/Fps.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <string>

namespace wp {
namespace {

// Checks the overlay from its text to the label it draws. FormatReadout is called directly with
// chosen frame times, while the other tests add Fps to an engine, step it and read the label
// requests left in engine.gui(). Between the two stands deltaTime, the smoothed frame time from
// which the shown text is made. There is no fixture: each case that changes the screen or the
// target builds its own engine.
TEST(FpsTest, ReadoutFormatsMillisecondsAndRoundedFrameRate) {
    struct Case {
        float deltaSeconds;
        const char* text;
    };
    // Both numbers come from the same seconds: 0.04 gives 40.0 ms and 1 / 0.04 = 25 fps. A frame
    // time of 0 is accepted and its infinite rate is written as a word, while 0.00004 s rounds to
    // 0.0 ms but still has a finite rate.
    const Case cases[] = {
        {0.0166667f, "16.7 ms (60 fps)"},
        {0.05f, "50.0 ms (20 fps)"},
        {0.04f, "40.0 ms (25 fps)"},
        {0.01625f, "16.3 ms (62 fps)"},     // 16.25: half away from zero
        {1.0f / 60.5f, "16.5 ms (61 fps)"}, // 60.5 fps rounds up
        {2.0f, "2000.0 ms (1 fps)"},        // 0.5 fps rounds up to 1
        {0.00004f, "0.0 ms (25000 fps)"},
        {0.0f, "0.0 ms (Infinity fps)"},
    };
    // One string serves all cases, so FormatReadout must replace the old text and not append to
    // it.
    std::string text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fps::FormatReadout(c.deltaSeconds, text);
        EXPECT_EQ(text, c.text);
    }
}

// Overrides just the decimal point. The std::locale built from it takes ownership of the facet, so
// the bare new below needs no delete.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(FpsTest, ReadoutUsesTheGlobalLocaleDecimalSeparator) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string text;
    Fps::FormatReadout(0.0166667f, text);
    // The global locale belongs to the whole process, so it is put back before the expectation and
    // does not reach other tests.
    std::locale::global(previous);
    EXPECT_EQ(text, "16,7 ms (60 fps)");
}

TEST(FpsTest, LabelSpansTheTopOfTheScreenTwoPercentHigh) {
    struct Case {
        int width, height;
        int size;
    };
    // The size is two percent of the height, cut to a whole number and not rounded: 1280 gives
    // 25.6 and so 25, 1080 gives 21.6 and so 21. The width plays no part in it.
    const Case cases[] = {{1080, 1920, 38}, {720, 1280, 25}, {1920, 1080, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.height));
        Engine engine;
        engine.time().SetFixedStep(1.0f / 60.0f);
        engine.screen().width = c.width;
        engine.screen().height = c.height;
        engine.scene().CreateObject("overlay")->AddComponent<Fps>();
        engine.Step(0);
        // An assertion, because the next line would index an empty list if nothing had been drawn.
        ASSERT_EQ(engine.gui().labels().size(), 1u);
        const LabelRequest& label = engine.gui().labels()[0];
        EXPECT_EQ(label.rect.x, 0.0f);
        EXPECT_EQ(label.rect.y, 0.0f);
        EXPECT_EQ(label.rect.width, static_cast<float>(c.width));
        EXPECT_EQ(label.rect.height, static_cast<float>(c.size));
        EXPECT_EQ(label.style.fontSize, c.size);
        EXPECT_EQ(label.style.alignment, TextAnchor::UpperLeft);
        EXPECT_EQ(label.style.textColor, (RgbaF{0.5f, 0.5f, 0.5f, 1.0f}));
    }
}

TEST(FpsTest, AveragesATenthOfEachFrameAndShowsIt) {
    Engine engine;
    engine.time().SetFixedStep(0.05f);
    auto* fps = engine.scene().CreateObject("overlay")->AddComponent<Fps>();
    for (int i = 0; i < 5; ++i)
        engine.Step(0);
    // Starting from 0, each frame closes a tenth of the gap to 0.05: 0.005, then 0.0095, and about
    // 0.0205 after five frames, which reads as 20.5 ms (49 fps).
    EXPECT_NEAR(fps->deltaTime, 0.05f * (1.0f - std::pow(0.9f, 5.0f)), 1e-6f);
    std::string expected;
    Fps::FormatReadout(fps->deltaTime, expected);
    EXPECT_EQ(engine.gui().labels()[0].text, expected);
}

// A pinned target is written again every frame, so the 50 set in between falls back to 30. Without
// the pin both foreign values, 45 and 50, stand.
TEST(FpsTest, PinsTheFrameRateTargetOnlyWhenAsked) {
    for (bool pin : {true, false}) {
        SCOPED_TRACE(pin ? "pinned" : "not pinned");
        Engine engine;
        engine.time().SetFixedStep(1.0f / 60.0f);
        engine.SetTargetFrameRate(45);
        auto* fps = engine.scene().CreateObject("overlay")->AddComponent<Fps>();
        fps->fps = 30;
        fps->fpsbool = pin;
        engine.Step(0);
        EXPECT_EQ(engine.targetFrameRate(), pin ? 30 : 45);
        engine.SetTargetFrameRate(50); // another writer between frames
        engine.Step(0);
        EXPECT_EQ(engine.targetFrameRate(), pin ? 30 : 50);
        // Still one label after two steps, as the list holds the requests of a single frame.
        EXPECT_EQ(engine.gui().labels().size(), 1u); // drawn either way
    }
}

} // namespace
} // namespace wp
