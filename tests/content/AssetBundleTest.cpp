// The files embedded in the program are exactly those of assets/, byte for byte.
#include "content/AssetBundle.h"
#include "content/SceneLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace wp::testing {
namespace {

namespace fs = std::filesystem;

// Compares the assets compiled into the program with the folder at WP_ASSET_DIR, first name by
// name and byte by byte, then as whole sets, so that folder must be present when the test runs. A
// second test fixes which spellings of a path the lookup accepts.
const fs::path kAssets = WP_ASSET_DIR;

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetBundleTest, EmbeddedFilesAreExactlyTheAssetsOnDisk) {
    std::set<std::string> onDisk;
    for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
        // Markdown files are not embedded, so they must be left out here or the two sets could not
        // be equal; the lookup of shapes/README.md below relies on the same rule.
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            onDisk.insert(entry.path().lexically_relative(kAssets).generic_string());
    }
    std::set<std::string> embedded;
    std::string previous;
    for (const EmbeddedAsset& asset : EmbeddedAssets()) {
        SCOPED_TRACE(asset.path);
        EXPECT_LT(previous, asset.path); // path order, no duplicates
        previous = std::string(asset.path);
        embedded.insert(previous);
        const std::vector<std::uint8_t> bytes(asset.bytes.begin(), asset.bytes.end());
        EXPECT_TRUE(bytes == ReadBytes(kAssets / asset.path)) << "differs from its file";
    }
    EXPECT_EQ(embedded, onDisk);
    EXPECT_TRUE(embedded.contains(std::string(SceneLoader::kDefaultScene)));
}

TEST(AssetBundleTest, FindAssetIgnoresLeadingDotSlashOnly) {
    const auto scene = FindAsset(SceneLoader::kDefaultScene);
    ASSERT_TRUE(scene);
    const auto dotted = FindAsset("././scenes/default.json");
    ASSERT_TRUE(dotted);
    // Equal data pointers show that both spellings lead to the same embedded bytes, not just to
    // equal content.
    EXPECT_EQ(dotted->data(), scene->data());
    for (const char* missing :
         {"", "scenes", "/scenes/default.json", "scenes/default.json/", "shapes/README.md"})
        EXPECT_FALSE(FindAsset(missing)) << missing;
}

} // namespace
} // namespace wp::testing
