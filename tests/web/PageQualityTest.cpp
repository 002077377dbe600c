// The page's drawing quality: the stored setting read as the program reads it, the address's
// hold, and what a reproducible run draws at.
#include "web/PageQuality.h"
#include "web/PageOptions.h"

#include "platform/host/MemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wp {
namespace {

using Mode = QualityChoice::Mode;

TEST(PageQualityTest, TheStoredSettingIsTheChoiceAndABadOneDrawsAutomaticallySayingWhy) {
    struct Case {
        std::optional<std::string> stored; // nullopt: never stored
        QualityChoice choice;
        bool problem;
    };
    const Case cases[] = {
        {std::nullopt, {Mode::Automatic}, false},
        {"0", {Mode::Automatic}, false},
        {"1", {Mode::BatterySaver}, false},
        {"2", {Mode::Best}, false},
        {" 2 ", {Mode::Best}, false},
        {"3", {Mode::Automatic}, true},
        {"-1", {Mode::Automatic}, true},
        {"best", {Mode::Automatic}, true},
        {"", {Mode::Automatic}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        MemoryPreferenceStore store;
        if (c.stored) {
            store.StartEditing();
            store.SetString("DesktopQuality_key", *c.stored);
            store.FinishEditing();
        }
        const StoredQuality read = ReadStoredQuality(store);
        EXPECT_EQ(read.choice, c.choice);
        EXPECT_EQ(!read.problem.empty(), c.problem) << read.problem;
        if (c.problem)
            EXPECT_EQ(read.problem.rfind("DesktopQuality_key \"" + *c.stored + "\" is not", 0), 0u)
                << read.problem;
    }
}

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
            EXPECT_NE(o.problems[0].find(": takes automatic, battery-saver, best or a step"),
                      std::string::npos)
                << o.problems[0];
        }
    }
}

TEST(PageQualityTest, AReproducibleRunDrawsAsRenderDoes) {
    EXPECT_EQ(ReproducibleQuality(std::nullopt), QualityChoice{Mode::Best});
    EXPECT_EQ(ReproducibleQuality(QualityChoice{Mode::Automatic}), QualityChoice{Mode::Best});
    EXPECT_EQ(ReproducibleQuality(QualityChoice{Mode::BatterySaver}),
              QualityChoice{Mode::BatterySaver});
    EXPECT_EQ(ReproducibleQuality(QualityChoice{Mode::Step, 2}), (QualityChoice{Mode::Step, 2}));
}

} // namespace
} // namespace wp
