/*
 * Finds an embedded file by comparing its path, without any leading "./", with each table entry in
 * turn.
 */
#include "content/AssetBundle.h"

namespace wp {

std::optional<std::span<const std::uint8_t>> FindAsset(std::string_view path) {
    while (path.starts_with("./"))
        path.remove_prefix(2);
    for (const EmbeddedAsset& asset : EmbeddedAssets()) {
        if (asset.path == path)
            return asset.bytes;
    }
    return std::nullopt;
}

} // namespace wp
