// An RGBA8 image that renderers upload once; scenes share textures by reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wp {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes, rows top to bottom
    // When set, rgba stays empty and this makes the pixels each time they are needed: a
    // renderer uploads a texture once, and a scene lists many textures of which it shows
    // few, so their pixels need not stay in memory. May throw std::exception.
    std::function<std::vector<std::uint8_t>()> decode;
};

using TextureRef = std::shared_ptr<const Texture>;

} // namespace wp
