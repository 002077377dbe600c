/*
 * Checks how a choice of drawing quality is read from text, from a number and from a preference
 * store, and what is made of it when no frame rate is given. Text and numbers turn into an
 * optional choice, empty when refused, and a choice turns back into one fixed word or a step
 * number. The store reader always yields a usable choice and reports a bad value in a separate
 * message. The cases share no state, as each stored value gets a new in-memory store.
 */
#include "render/QualityChoice.h"

#include "platform/host/MemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wp {
namespace {

TEST(QualityChoiceTest, ReadsTheWordsAndStepsItWritesAndNothingElse) {
    using Mode = QualityChoice::Mode;
    struct Case {
        const char* text;
        std::optional<QualityChoice> choice;
        const char* name; // what it is written back as
    };
    // The short words are accepted but written back as the long ones, and capitals are refused. A
    // step is not checked against the number of steps that exist, so 12 passes, while 99999999999
    // is too large for a 32-bit int.
    const Case cases[] = {
        {"automatic", QualityChoice{Mode::Automatic}, "automatic"},
        {"auto", QualityChoice{Mode::Automatic}, "automatic"},
        {"battery-saver", QualityChoice{Mode::BatterySaver}, "battery-saver"},
        {"saver", QualityChoice{Mode::BatterySaver}, "battery-saver"},
        {"best", QualityChoice{Mode::Best}, "best"},
        {"0", QualityChoice{Mode::Step, 0}, "0"},
        {"12", QualityChoice{Mode::Step, 12}, "12"},
        {"-1", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"2x", std::nullopt, ""},
        {"Best", std::nullopt, ""},
        {"99999999999", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QualityChoice> got = ParseQualityChoice(c.text);
        EXPECT_EQ(got, c.choice);
        if (got) {
            EXPECT_EQ(QualityChoiceName(*got), c.name);
        }
    }
    EXPECT_EQ(QualityChoiceFromSetting(0), QualityChoice{Mode::Automatic});
    EXPECT_EQ(QualityChoiceFromSetting(1), QualityChoice{Mode::BatterySaver});
    EXPECT_EQ(QualityChoiceFromSetting(2), QualityChoice{Mode::Best});
    EXPECT_EQ(QualityChoiceFromSetting(3), std::nullopt);
    EXPECT_EQ(QualityChoiceFromSetting(-1), std::nullopt);
}

TEST(QualityChoiceTest, TheStoredSettingIsTheChoiceAndABadOneDrawsAutomaticallySayingWhy) {
    using Mode = QualityChoice::Mode;
    struct Case {
        std::optional<std::string> stored; // nullopt: never stored
        QualityChoice choice;
        bool problem;
    };
    // A value never stored is no problem, but a stored empty one is. Spaces around the number are
    // allowed; the words that ParseQualityChoice takes are not.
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
        if (c.problem) {
            // The message must begin with the key and the quoted value, for example
            // DesktopQuality_key "3" is not. Reading c.stored is valid here because the cases with
            // a problem all have a value.
            EXPECT_EQ(read.problem.rfind("DesktopQuality_key \"" + *c.stored + "\" is not", 0), 0u)
                << read.problem;
        }
    }
}

TEST(QualityChoiceTest, WithoutAFrameRateAutomaticIsTheBestAndAHoldStays) {
    using Mode = QualityChoice::Mode;
    // No choice at all is treated like automatic.
    EXPECT_EQ(WithoutFrameRate(std::nullopt), QualityChoice{Mode::Best});
    EXPECT_EQ(WithoutFrameRate(QualityChoice{Mode::Automatic}), QualityChoice{Mode::Best});
    EXPECT_EQ(WithoutFrameRate(QualityChoice{Mode::BatterySaver}),
              QualityChoice{Mode::BatterySaver});
    EXPECT_EQ(WithoutFrameRate(QualityChoice{Mode::Step, 2}), (QualityChoice{Mode::Step, 2}));
}

} // namespace
} // namespace wp
