// The page's drawing quality: the address's hold, and what a reproducible run draws at.
#include "web/PageQuality.h"
#include "web/PageOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wp {
namespace {

using Mode = QualityChoice::Mode;

// A query gives either a quality or one problem, not both: "quality=3" becomes Step with 3, while
// -1 and an empty value are refused and leave quality unset.
TEST(PageQualityTest, TheAddressHoldsAQualityWithRunsWordsAndRefusesOthers) {
    struct Case {
        const char* query;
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
            // Looks only for this part of the line, so the text before the colon is not checked.
            EXPECT_NE(o.problems[0].find(": takes automatic, battery-saver, best or a step"),
                      std::string::npos)
                << o.problems[0];
        }
    }
}

// No choice and Automatic both turn into Best, while BatterySaver or a step comes back unchanged,
// step number included.
TEST(PageQualityTest, AReproducibleRunDrawsAsRenderDoes) {
    EXPECT_EQ(ReproducibleQuality(std::nullopt), QualityChoice{Mode::Best});
    EXPECT_EQ(ReproducibleQuality(QualityChoice{Mode::Automatic}), QualityChoice{Mode::Best});
    EXPECT_EQ(ReproducibleQuality(QualityChoice{Mode::BatterySaver}),
              QualityChoice{Mode::BatterySaver});
    // The second argument needs its own parentheses: the preprocessor does not treat braces as
    // grouping, so the comma inside them would split it into two macro arguments.
    EXPECT_EQ(ReproducibleQuality(QualityChoice{Mode::Step, 2}), (QualityChoice{Mode::Step, 2}));
}

} // namespace
} // namespace wp
