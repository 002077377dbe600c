/*
 * Runs the gradients command in process with its output and error streams captured, then checks
 * the exit code and the text. Code 0 is success, 2 is a request that asks for nothing or names an
 * entry outside 0..40, and 1 is a sheet that cannot be written. The list and sheet tests take
 * GradientCatalogue and DrawGradientSheet as their reference, so they compare the command with the
 * code behind it, while the export test holds its expected text literally.
 */
#include "desktop/commands/GradientsCommand.h"

#include "prefs/PreferenceTestDir.h"
#include "render/Png.h"
#include "scene/GradientCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace wp {
namespace {

struct Result {
    // Starts at -1, which no test here expects, so a code that was never filled in cannot pass for
    // a success or a known failure.
    int code = -1;
    std::string out, err;
};

Result RunGradients(const GradientsRequest& request) {
    std::ostringstream out, err;
    Result r;
    r.code = RunGradientsCommand(request, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(GradientsCommandTest, ExportOfEntryZeroPrintsTheManagersTwoLogLines) {
    GradientsRequest request;
    request.exportIndex = 0;
    const Result r = RunGradients(request);
    EXPECT_EQ(r.code, 0) << r.err;
    // The whole text is compared, so spacing, number format and the closing dashes are part of the
    // contract. Colours are signed 32-bit ARGB: -16575834 is 0xFF0312A6, which is red 3, green 18,
    // blue 166 at full alpha.
    EXPECT_EQ(r.out,
              "gck = new ColorKey[5]; gak = new AlphaKey[4];"
              "gck[0].color = ToColor(-16575834); gck[0].time = 0f;"
              "gck[1].color = ToColor(-16760065); gck[1].time = 0.4926528f;"
              "gck[2].color = ToColor(-65320); gck[2].time = 0.5432364f;"
              "gck[3].color = ToColor(-65478); gck[3].time = 0.5823758f;"
              "gck[4].color = ToColor(-6160327); gck[4].time = 1f;"
              "gak[0].alpha = 0f; gak[0].time = 0.0f; gak[1].alpha = 1f; gak[1].time = 0.03f; "
              "gak[2].alpha = 1f; gak[2].time = 0.97f; gak[3].alpha = 0f; gak[3].time = 1f;\n"
              "------\n");
}

TEST(GradientsCommandTest, ExportOutsideTheCatalogueOrNothingAskedIsBadUsage) {
    // 41 is the first number past the end, -1 checks that a negative index is not wrapped to a
    // large unsigned one, and 1000 is far outside.
    for (const std::int32_t index : {41, -1, 1000}) {
        SCOPED_TRACE(index);
        GradientsRequest request;
        request.exportIndex = index;
        const Result r = RunGradients(request);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("outside the catalogue 0..40"), std::string::npos) << r.err;
    }
    const Result nothing = RunGradients(GradientsRequest{});
    EXPECT_EQ(nothing.code, 2);
    EXPECT_NE(nothing.err.find("--sheet"), std::string::npos);
    EXPECT_NE(nothing.err.find("--list"), std::string::npos);
}

TEST(GradientsCommandTest, ListPrintsEveryEntrysNumberAndItsOwnName) {
    GradientsRequest request;
    request.list = true;
    const Result r = RunGradients(request);
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::set<std::string> names;
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        // Entries must come in catalogue order from 0 without gaps, because the number before the
        // tab is compared with the running count.
        EXPECT_EQ(line.substr(0, tab), std::to_string(count));
        const std::string name = line.substr(tab + 1);
        EXPECT_EQ(name, GradientCatalogue::Name(count));
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << "named twice";
        ++count;
    }
    // Catches a list that stops early, which the loop alone would accept.
    EXPECT_EQ(count, GradientCatalogue::kEntryCount);
    EXPECT_THROW(GradientCatalogue::Name(GradientCatalogue::kEntryCount), std::out_of_range);
}

TEST(GradientsCommandTest, SheetShowsEveryEntrysKeyColours) {
    test::PreferenceTestDir dir;
    GradientsRequest request;
    request.sheet = dir.path() / "sheet.png";
    ASSERT_EQ(RunGradients(request).code, 0);

    const std::string bytes = test::ReadFile(request.sheet);
    const Texture sheet =
        ReadPng(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const RgbaImage drawn = DrawGradientSheet();
    ASSERT_EQ(sheet.width, drawn.width);
    ASSERT_EQ(sheet.height, drawn.height);
    EXPECT_EQ(sheet.rgba, drawn.rgba);

    // Each entry's key colours appear as exact dots on the sheet.
    const auto has = [&](const GradientCatalogue::Key& k) {
        // Looks for the colour anywhere on the sheet and ignores alpha. Pixels are four bytes
        // each, and the i + 3 bound keeps the last read inside the buffer.
        for (std::size_t i = 0; i + 3 < drawn.rgba.size(); i += 4) {
            if (drawn.rgba[i] == k.r && drawn.rgba[i + 1] == k.g && drawn.rgba[i + 2] == k.b)
                return true;
        }
        return false;
    };
    for (std::size_t index = 0; index < GradientCatalogue::kEntryCount; ++index) {
        SCOPED_TRACE(index);
        for (const GradientCatalogue::Key& key : GradientCatalogue::Keys(index))
            EXPECT_TRUE(has(key)) << int(key.r) << "," << int(key.g) << "," << int(key.b);
    }
}

TEST(GradientsCommandTest, SheetThatCannotBeWrittenIsAFailure) {
    GradientsRequest request;
    request.sheet = "/nonexistent-dir/sheet.png";
    const Result r = RunGradients(request);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("/nonexistent-dir/sheet.png"), std::string::npos) << r.err;
}

} // namespace
} // namespace wp
