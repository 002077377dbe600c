// Turns the bytes of an image file into a texture. The program supplies the decoder (PNG);
// the content library never decodes images itself.
#pragma once

#include "platform/engine/Texture.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace wp {

// Returns the texture, named `name`, or throws std::exception saying why the bytes are
// not an image it can read.
using TextureLoader =
    std::function<TextureRef(const std::string& name, std::span<const std::uint8_t> bytes)>;

// A 1x1 opaque white texture called name: what a scene gets without a decoder, so that a
// headless run loads every scene that a window would.
TextureRef PlaceholderTexture(const std::string& name);

} // namespace wp
