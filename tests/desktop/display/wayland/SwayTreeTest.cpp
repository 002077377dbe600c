/*
 * Checks two answers read from sway's JSON replies: whether the shown windows hide an output's
 * workspace, and whether the configuration starts a background program. Small builders nest
 * windows, containers, workspaces and outputs into a tree, which is dumped to text because the
 * functions under test take the raw reply. Replies that cannot be read must give false in both
 * cases.
 */
#include "desktop/display/wayland/SwayTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace wp {
namespace {

using nlohmann::json;

// Positions are in the layout's shared coordinates, not relative to the parent.
json Rect(int x, int y, int w, int h) {
    return {{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

// A window as sway lists it: its rectangle below a title bar of titleHeight.
json View(int x, int y, int w, int h, int titleHeight = 0, bool visible = true) {
    // The title bar's height has to be added above rect: with y 25, height 455 and a bar of 25,
    // the window hides rows 0 to 479. Only the height of deco_rect matters to these cases, as its
    // position stays 0, 0.
    return {{"type", "con"},
            {"rect", Rect(x, y, w, h)},
            {"deco_rect", Rect(0, 0, w, titleHeight)},
            {"visible", visible},
            {"fullscreen_mode", 0},
            {"nodes", json::array()},
            {"floating_nodes", json::array()}};
}

// A container carries no visible flag of its own; whether anything is shown depends on the views
// inside, which may lie several levels down.
json Container(const char* layout, int x, int y, int w, int h, std::vector<json> children) {
    return {{"type", "con"},
            {"layout", layout},
            {"rect", Rect(x, y, w, h)},
            {"nodes", children},
            {"floating_nodes", json::array()}};
}

// Tiled and floating windows sit in separate lists. The rectangle is the area to be hidden, which
// is smaller than the output when a panel reserves space.
json Workspace(const char* name, json rect, std::vector<json> tiled,
               std::vector<json> floating = {}) {
    return {{"type", "workspace"}, {"name", name},   {"rect", rect},
            {"layout", "splith"},  {"nodes", tiled}, {"floating_nodes", floating}};
}

// The current workspace is passed as json rather than a string so that it can be null, as for an
// output that shows none. Otherwise it is the name that picks which of the workspaces is on
// screen.
json Output(const char* name, json currentWorkspace, std::vector<json> workspaces) {
    return {{"type", "output"},
            {"name", name},
            {"current_workspace", currentWorkspace},
            {"rect", Rect(0, 0, 640, 480)},
            {"nodes", workspaces}};
}

// Because of this extra output, the case with no name and one output really has two output nodes
// in its tree, and the scratchpad's must not be counted.
json Tree(std::vector<json> outputs) {
    // The scratchpad's output comes first in every tree sway gives.
    outputs.insert(outputs.begin(),
                   Output("__i3", nullptr, {Workspace("__i3_scratch", Rect(0, 0, 640, 480), {})}));
    return {{"type", "root"}, {"rect", Rect(0, 0, 640, 480)}, {"nodes", outputs}};
}

TEST(SwayTreeTest, CoveredOnlyWhenTheShownWindowsHideTheWholeWorkspace) {
    const json full = Rect(0, 0, 640, 480);
    const json underBar = Rect(0, 0, 640, 460); // a 20-pixel panel at the bottom
    struct Case {
        std::string name;
        json tree;
        std::string output;
        bool covered;
    };
    // Without its title bar the single window leaves rows 0 to 24 open, and the gap between the
    // two tiled windows leaves columns 310 to 329. Of the two tabs only the visible one counts,
    // and with its 25 rows of tabs it reaches the full 480. An empty output name is accepted when
    // there is a single real output to mean; with two the answer is false, even if both are
    // covered.
    const std::vector<Case> cases = {
        {"no windows", Tree({Output("A", "1", {Workspace("1", full, {})})}), "A", false},
        {"one tiled window below its title bar",
         Tree({Output("A", "1", {Workspace("1", full, {View(0, 25, 640, 455, 25)})})}), "A", true},
        {"the same window were its title bar not counted",
         Tree({Output("A", "1", {Workspace("1", full, {View(0, 25, 640, 455, 0)})})}), "A", false},
        {"two tiled windows side by side",
         Tree({Output("A", "1",
                      {Workspace("1", full, {View(0, 0, 320, 480), View(320, 0, 320, 480)})})}),
         "A", true},
        {"two tiled windows with a gap between them",
         Tree({Output("A", "1",
                      {Workspace("1", full, {View(0, 0, 310, 480), View(330, 0, 310, 480)})})}),
         "A", false},
        {"a window filling the workspace above a panel",
         Tree({Output("A", "1", {Workspace("1", underBar, {View(0, 0, 640, 460)})})}), "A", true},
        {"a small floating window only",
         Tree({Output("A", "1", {Workspace("1", full, {}, {View(100, 100, 200, 150, 25)})})}), "A",
         false},
        {"a window on a workspace not shown",
         Tree({Output("A", "2",
                      {Workspace("1", full, {View(0, 0, 640, 480)}), Workspace("2", full, {})})}),
         "A", false},
        {"a window on the other output",
         Tree({Output("A", "1", {Workspace("1", full, {})}),
               Output("B", "2", {Workspace("2", full, {View(0, 0, 640, 480)})})}),
         "A", false},
        {"a window that sway says is not visible",
         Tree({Output("A", "1", {Workspace("1", full, {View(0, 0, 640, 480, 0, false)})})}), "A",
         false},
        {"tabs: the shown one with the row of tabs",
         Tree({Output("A", "1",
                      {Workspace("1", full,
                                 {Container("tabbed", 0, 0, 640, 480,
                                            {View(0, 25, 640, 455, 25, false),
                                             View(0, 25, 640, 455, 25, true)})})})}),
         "A", true},
        {"a split of two inside a split",
         Tree({Output("A", "1",
                      {Workspace("1", full,
                                 {View(0, 0, 320, 480), Container("splitv", 320, 0, 320, 480,
                                                                  {View(320, 0, 320, 240),
                                                                   View(320, 240, 320, 240)})})})}),
         "A", true},
        {"no name and one output",
         Tree({Output("A", "1", {Workspace("1", full, {View(0, 0, 640, 480)})})}), "", true},
        {"no name and two outputs",
         Tree({Output("A", "1", {Workspace("1", full, {View(0, 0, 640, 480)})}),
               Output("B", "2", {Workspace("2", full, {View(0, 0, 640, 480)})})}),
         "", false},
        {"an output not in the tree",
         Tree({Output("A", "1", {Workspace("1", full, {View(0, 0, 640, 480)})})}), "C", false},
        {"a disabled output", Tree({Output("A", nullptr, {})}), "A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SwayTreeCoversOutput(c.tree.dump(), c.output), c.covered);
    }
}

// The first two texts do not parse, the next two parse but have the wrong shape, and the last is
// sound down to a rectangle whose x is a string. Each must end in false, and an exception that
// escaped would fail the test too.
TEST(SwayTreeTest, TextThatIsNotATreeNeverPauses) {
    for (const char* text : {"", "{", "[]", "{\"nodes\": 3}",
                             "{\"nodes\": [{\"type\": \"output\", "
                             "\"name\": \"A\", \"current_workspace\": \"1\", \"nodes\": "
                             "[{\"name\": \"1\", \"rect\": {\"x\": \"no\"}}]}]}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SwayTreeCoversOutput(text, "A"));
    }
}

TEST(SwayTreeTest, TellsAConfigurationThatStartsSwaysOwnBackground) {
    struct Case {
        std::string name;
        std::string config;
        bool starts;
    };
    // A background counts on an output line or inside an output block, under either spelling, but
    // not after the block has closed. A leading # makes a comment, while the # of a colour does
    // not. The swaybg_command line comes after the background it turns off, so the answer can't be
    // settled at the first match; only the value - turns it off, another program still counts.
    const std::vector<Case> cases = {
        {"the shipped configuration's line", "output * bg /usr/share/backgrounds/sway/b.png fill\n",
         true},
        {"a colour for one output",
         "xwayland disable\n  output HDMI-A-1 background #102030 solid_color", true},
        {"an output block",
         "output * {\n    mode 1920x1080\n    bg ~/b.png fill\n}\nbindsym $mod+q kill", true},
        {"an output block without a background", "output * {\n    mode 1920x1080\n}\nbg x", false},
        {"a background commented out", "# output * bg /usr/share/b.png fill\n", false},
        {"other output settings only", "output HEADLESS-1 resolution 640x480 position 0 0", false},
        {"the background program turned off", "output * bg b.png fill\nswaybg_command -", false},
        {"another background program", "output * bg b.png fill\nswaybg_command my-bg", true},
        {"no configuration", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Building the reply with json escapes the line breaks and quotes of the configuration, as
        // plain string joining would not.
        EXPECT_EQ(SwayConfigStartsBackground(json{{"config", c.config}}.dump()), c.starts);
    }
    // Covers text that does not parse, a reply that is not an object, a config that is not a
    // string, and a reply without one.
    for (const char* reply : {"", "{", "[]", "{\"config\": 3}", "{\"success\": false}"}) {
        SCOPED_TRACE(reply);
        EXPECT_FALSE(SwayConfigStartsBackground(reply));
    }
}

} // namespace
} // namespace wp
