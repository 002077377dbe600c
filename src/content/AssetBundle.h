// Every file under assets/ compiled into the program, by its path relative to assets/
// ("scenes/default.json", "textures/trail0.png"). The table is generated at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace wp {

struct EmbeddedAsset {
    std::string_view path;
    std::span<const std::uint8_t> bytes;
};

// All embedded files, in path order.
std::span<const EmbeddedAsset> EmbeddedAssets();

// The bytes of the embedded file at path, or nullopt. A leading "./" is ignored.
std::optional<std::span<const std::uint8_t>> FindAsset(std::string_view path);

} // namespace wp
