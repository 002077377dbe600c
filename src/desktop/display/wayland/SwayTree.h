// What sway's IPC replies tell the background. Whether tiled and floating windows hide an
// output, from its window tree (get_tree): sway keeps drawing the background layer and
// sends it frame callbacks under tiled windows, so only the tree tells that nobody sees
// it. Whether its configuration starts a background program of its own (get_config). Pure:
// JSON text in, answers out.
#pragma once

#include <string>
#include <string_view>

namespace wp {

// True when the windows shown on the output's current workspace (with their title bars)
// hide the whole of that workspace's area: the output less what panels reserve, which they
// draw over themselves. An empty output name means the only output. False for an output not
// in the tree, a workspace with gaps between its windows, or text that is not a tree.
bool SwayTreeCoversOutput(std::string_view treeJson, const std::string& output);

// True when the configuration sets an output's background (`output * bg ...`, also inside
// an `output * { ... }` block) and has not turned sway's background program off
// (`swaybg_command -`): sway then runs swaybg, whose surface shares the background layer
// and which sway draws over a later one. False for text that is not get_config's reply.
bool SwayConfigStartsBackground(std::string_view configJson);

} // namespace wp
