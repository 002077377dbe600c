/*
 * Keeps nothing between calls: JSON text goes in and a yes or no comes out. For coverage, the tree
 * is parsed, the output's node picked, its current workspace found by name, and that subtree
 * walked down to its leaf windows, whose rectangles go to IsCovered with the workspace's own. For
 * the background program, the configuration text is read line by line as words, with flags
 * carrying what earlier lines said. Text that does not parse, or lacks what is looked up, ends as
 * false and not as a JSON exception.
 */
#include "desktop/display/wayland/SwayTree.h"

#include "desktop/display/monitors/Coverage.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <vector>

namespace wp {

namespace {

using nlohmann::json;

// A missing key or a value of the wrong type throws a json::exception, which SwayTreeCoversOutput
// turns into false, so a half-read rectangle is not counted.
PixelRect RectOf(const json& node, const char* key) {
    const json& r = node.at(key);
    return {{r.at("x").get<int>(), r.at("y").get<int>()},
            {r.at("width").get<int>(), r.at("height").get<int>()}};
}

// Returns a reference into the node, or to one shared empty array when the key is absent or holds
// no array, so callers can loop without a check. A reference into the node is good only while the
// parsed tree lives.
const json& Children(const json& node, const char* key) {
    static const json kNone = json::array();
    const auto it = node.find(key);
    return it != node.end() && it->is_array() ? *it : kNone;
}

bool IsLeaf(const json& node) {
    return Children(node, "nodes").empty() && Children(node, "floating_nodes").empty();
}

// A window's rectangle leaves out its title bar, which sway draws above it.
PixelRect WithTitleBar(const json& node) {
    // With a rect at y 30, 570 high, and a deco_rect 30 high, the result is y 0 and height 600.
    // Without this the strip of the title bar would count as uncovered.
    PixelRect rect = RectOf(node, "rect");
    if (node.contains("deco_rect")) {
        const int title = RectOf(node, "deco_rect").sizePx.y;
        rect.positionPx.y -= title;
        rect.sizePx.y += title;
    }
    return rect;
}

// The windows of a workspace's subtree that show. A tabbed or stacked container shows one
// child, over the whole container with the row of titles.
void CollectShown(const json& node, std::vector<ShownWindow>& shown) {
    // The parent's layout decides how its own leaves are measured below; a nested container
    // decides again for its leaves.
    const std::string layout = node.value("layout", "");
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const json& child : Children(node, key)) {
            if (!IsLeaf(child)) {
                CollectShown(child, shown);
                continue;
            }
            if (!child.value("visible", true))
                continue;
            ShownWindow window;
            window.rect = (layout == "tabbed" || layout == "stacked") ? RectOf(node, "rect")
                                                                      : WithTitleBar(child);
            window.fullscreen = child.value("fullscreen_mode", 0) != 0;
            shown.push_back(window);
        }
    }
}

const json* FindOutput(const json& tree, const std::string& name) {
    std::vector<const json*> outputs;
    for (const json& node : Children(tree, "nodes")) {
        // sway's scratchpad lives on an output of its own that is never shown.
        if (node.value("type", "") == "output" && node.value("name", "") != "__i3")
            outputs.push_back(&node);
    }
    // With two outputs and no name there is no telling which is meant, so the result is nullptr,
    // which the caller answers with "not covered".
    if (name.empty())
        return outputs.size() == 1 ? outputs.front() : nullptr;
    for (const json* output : outputs) {
        if (output->value("name", "") == name)
            return output;
    }
    return nullptr;
}

// The words of a configuration line, up to a comment.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool IsBackgroundWord(const std::string& word) {
    return word == "bg" || word == "background";
}

} // namespace

bool SwayTreeCoversOutput(std::string_view treeJson, const std::string& output) {
    try {
        const json tree = json::parse(treeJson);
        const json* node = FindOutput(tree, output);
        if (node == nullptr)
            return false;
        const auto current = node->find("current_workspace");
        if (current == node->end() || !current->is_string())
            return false; // a disabled output
        for (const json& workspace : Children(*node, "nodes")) {
            if (workspace.value("name", "") != current->get<std::string>())
                continue;
            std::vector<ShownWindow> shown;
            CollectShown(workspace, shown);
            return IsCovered(RectOf(workspace, "rect"), shown);
        }
        return false;
    } catch (const json::exception&) {
        return false; // when in doubt, the wallpaper draws
    }
}

bool SwayConfigStartsBackground(std::string_view configJson) {
    // The last argument stops parse from throwing: bad text gives a discarded value, which is no
    // object and fails the next test.
    const json reply = json::parse(configJson, nullptr, false);
    if (!reply.is_object() || !reply.contains("config") || !reply["config"].is_string())
        return false;
    std::istringstream config(reply["config"].get<std::string>());
    bool background = false, programOff = false, inOutputBlock = false;
    for (std::string line; std::getline(config, line);) {
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        // Inside a block the background word leads its line; on a one-line command it comes third,
        // after `output` and the output's name.
        if (inOutputBlock) {
            if (words.front() == "}")
                inOutputBlock = false;
            else if (IsBackgroundWord(words.front()))
                background = true;
            continue;
        }
        if (words.front() == "output") {
            if (words.size() >= 3 && IsBackgroundWord(words[2]))
                background = true;
            else if (words.back() == "{")
                inOutputBlock = true;
        } else if (words.front() == "swaybg_command") {
            // Assigned, not just set to true, so the last swaybg_command line counts: `-` followed
            // by a line naming a program makes this false again.
            programOff = words.size() == 2 && words[1] == "-";
        }
    }
    return background && !programOff;
}

} // namespace wp
