// Where a scene's assets come from. A scene names them by paths relative to assets/
// ("shapes/1-heart.json", "textures/trail0.png"); they are looked up in the folder of the
// scene file first, so a scene may bring its own, then among the files embedded in the
// program. A relative path never leads out of that folder, neither by ".." nor through a
// link; an absolute path is read as it is. Standard library and the scene bounds only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wp {

class AssetSource {
public:
    // Without a folder (an embedded scene) only the embedded files are searched.
    explicit AssetSource(std::optional<std::filesystem::path> folder = std::nullopt)
        : folder_(std::move(folder)) {}

    // The bytes of the asset at path (relative, "/"-separated; an absolute path is read
    // from disk only). Throws std::runtime_error saying where it looked, why a file that
    // exists could not be read, or why the path is refused: it climbs out of the folder
    // (after "." and ".." are resolved, and links followed), or the file is larger than
    // SceneBudget::kMaxFileBytes.
    std::vector<std::uint8_t> Read(const std::string& path) const;

    const std::optional<std::filesystem::path>& folder() const { return folder_; }

private:
    std::optional<std::filesystem::path> folder_;
};

} // namespace wp
