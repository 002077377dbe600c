// PNG files: writing captured frames and decoding the scene's textures to RGBA8.
#pragma once

#include "platform/engine/Texture.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wp {

// Writes an RGBA8 image (rows top to bottom, width * height * 4 bytes) as a PNG file.
// Throws std::runtime_error naming the path when the size does not match or the file
// cannot be written.
void WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba);

// Decodes a PNG of any colour type and depth to an RGBA8 texture named `name`. Throws
// std::runtime_error naming it when the bytes are not a valid PNG.
Texture ReadPng(std::span<const std::uint8_t> bytes, std::string_view name = "PNG image");

// The texture ReadPng would give, with its name and size but no pixels: only the file's
// header is read. Throws as ReadPng does when the header is not a valid PNG's.
Texture ReadPngHeader(std::span<const std::uint8_t> bytes, std::string_view name = "PNG image");

} // namespace wp
