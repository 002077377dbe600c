// The "did you mean" hint: slips of one letter per few find their name, far words find none.
#include "desktop/cli/NearestName.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(NearestNameTest, FindsTheNameASlipAwayAndNothingFarOff) {
    const std::vector<std::string> commands = {"simulate", "prefs", "gradients", "render", "run"};
    const std::vector<std::string> options = {"--frames", "--dt", "--seed", "--size",
                                              "--scene",  "-h",   "--help"};
    struct Case {
        const char* typed;
        const std::vector<std::string>* names;
        const char* expected; // nullptr: no hint
    };
    const Case cases[] = {
        {"rnu", &commands, "run"},  // two letters swapped
        {"rn", &commands, "run"},   // one missing
        {"runn", &commands, "run"}, // one extra
        {"RUN", &commands, "run"},  // case does not count
        {"rendr", &commands, "render"},
        {"simualte", &commands, "simulate"},
        {"sim", &commands, "simulate"}, // the start of one name only
        {"r", &commands, nullptr},      // one letter tells nothing
        {"re", &commands, "render"},
        {"gradeints", &commands, "gradients"},
        {"xyzzy", &commands, nullptr},
        {"prefs", &commands, "prefs"},
        {"", &commands, nullptr},
        {"--fraems", &options, "--frames"},
        {"--sedd", &options, "--seed"},
        {"-frames", &options, "--frames"}, // dashes: any number of them
        {"--sc", &options, "--scene"},     // unique start beats nothing
        {"--s", &options, nullptr},        // the start of four
        {"--bogus", &options, nullptr},
        {"--", &options, nullptr},
        {"frames", &options, nullptr}, // a word is no option
        {"--run", &commands, nullptr}, // nor an option a command
        {"--hepl", &options, "--help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<std::string> near = NearestName(c.typed, *c.names);
        if (c.expected == nullptr)
            EXPECT_FALSE(near.has_value()) << *near;
        else
            EXPECT_EQ(near.value_or("(none)"), c.expected);
    }
}

TEST(NearestNameTest, OfEquallyNearNamesTheFirstWinsOrTheOneItBegins) {
    EXPECT_EQ(NearestName("--sixe", {"--size", "--sixa"}).value_or(""), "--size");
    EXPECT_EQ(NearestName("--sixe", {"--sixa", "--size"}).value_or(""), "--sixa");
    EXPECT_EQ(NearestName("cat", {"bat", "cut"}).value_or(""), "bat");
    EXPECT_EQ(NearestName("cat", {"cut", "bat"}).value_or(""), "cut");
    // Unless the typed word is the start of a later one.
    EXPECT_EQ(NearestName("of", {"on", "off"}).value_or(""), "off");
    EXPECT_EQ(NearestName("cat", {"cut", "cats"}).value_or(""), "cats");
}

TEST(NearestNameTest, AnUnknownNameGetsTheNearestOrTheWholeList) {
    const std::vector<std::string> actions = {"on", "off", "status"};
    EXPECT_EQ(UnknownName("action", "off", actions), "");
    EXPECT_EQ(UnknownName("action", "of", actions), "unknown action \"of\"; did you mean off?");
    EXPECT_EQ(UnknownName("action", "stauts", actions),
              "unknown action \"stauts\"; did you mean status?");
    EXPECT_EQ(UnknownName("action", "maybe", actions),
              "unknown action \"maybe\"; the actions are on, off or status");
    EXPECT_EQ(UnknownName("action", "", actions),
              "unknown action \"\"; the actions are on, off or status");
    EXPECT_EQ(UnknownName("action", "Off", actions), "unknown action \"Off\"; did you mean off?");
}

} // namespace
} // namespace wp
