// Screen, window and image sizes as the command line gives them: "WIDTHxHEIGHT" in pixels.
#pragma once

#include <glm/vec2.hpp>

#include <string_view>

namespace wp {

// The largest side any command takes: larger than any screen, and what GL drivers offer.
constexpr int kMaxSidePx = 16384;

// "1080x1920" (an upper-case X too): two whole numbers, each 1..kMaxSidePx, nothing else.
// Throws std::invalid_argument naming the text and the form otherwise.
glm::ivec2 ParseSizeText(std::string_view text);

} // namespace wp
