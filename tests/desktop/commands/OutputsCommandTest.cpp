/*
 * Checks the two printers for monitor lists, one text line per output and a JSON array, against
 * the same three sample outputs, so both formats are held to the same names, geometry, orientation
 * and primary flag.
 */
#include "desktop/commands/OutputsCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <vector>

namespace wp {
namespace {

// Each entry is name, position, size and primary flag. The negative coordinates are there for the
// sign handling: HDMI-A-1 sits at 2560,-200 and prints as 1080x1920+2560-200, with the minus
// taking the place of the plus. It is also the one taller than wide, hence portrait.
const std::vector<OutputInfo> kOutputs = {
    {"DP-1", {0, 0}, {2560, 1440}, true},
    {"HDMI-A-1", {2560, -200}, {1080, 1920}, false},
    {"left", {-1920, 0}, {1920, 1080}, false},
};

TEST(OutputsCommandTest, ListsNameGeometryOrientationAndPrimaryOneALine) {
    std::ostringstream out;
    PrintOutputs(kOutputs, out);
    EXPECT_EQ(out.str(), "DP-1 2560x1440+0+0 landscape primary\n"
                         "HDMI-A-1 1080x1920+2560-200 portrait\n"
                         "left 1920x1080-1920+0 landscape\n");
}

TEST(OutputsCommandTest, JsonHoldsTheSameFields) {
    std::ostringstream out;
    PrintOutputsJson(kOutputs, out);
    const auto list = nlohmann::json::parse(out.str());
    ASSERT_EQ(list.size(), kOutputs.size());
    for (std::size_t i = 0; i < kOutputs.size(); ++i) {
        SCOPED_TRACE(kOutputs[i].name);
        const auto& o = list[i];
        EXPECT_EQ(o.at("name"), kOutputs[i].name);
        EXPECT_EQ(o.at("x"), kOutputs[i].positionPx.x);
        EXPECT_EQ(o.at("y"), kOutputs[i].positionPx.y);
        EXPECT_EQ(o.at("width"), kOutputs[i].sizePx.x);
        EXPECT_EQ(o.at("height"), kOutputs[i].sizePx.y);
        EXPECT_EQ(o.at("orientation"), kOutputs[i].portrait() ? "portrait" : "landscape");
        EXPECT_EQ(o.at("primary"), kOutputs[i].primary);
    }
    // With no outputs the result must still be a valid, empty array and not blank text, which
    // would fail to parse.
    std::ostringstream none;
    PrintOutputsJson({}, none);
    EXPECT_EQ(nlohmann::json::parse(none.str()), nlohmann::json::array());
}

} // namespace
} // namespace wp
