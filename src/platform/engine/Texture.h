// An RGBA8 image that renderers upload once; scenes share textures by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wp {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes, rows top to bottom
};

using TextureRef = std::shared_ptr<const Texture>;

} // namespace wp
