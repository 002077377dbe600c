// Where a scene's assets come from: a file next to the scene first, then the embedded one,
// and what is said when neither can be read.
#include "content/AssetSource.h"
#include "content/AssetBundle.h"
#include "content/SceneError.h"
#include "content/SceneLoader.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/spline/Components.h"
#include "platform/spline/Spline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace wp::testing {
namespace {

namespace fs = std::filesystem;

// Relies on WP_ASSET_DIR having no trailing slash: parent_path() then drops the last folder, so
// "/src/assets" leads to "/src/tests/content/fixtures". With a slash at the end it would drop only
// the slash.
const fs::path kFixtures = fs::path(WP_ASSET_DIR).parent_path() / "tests" / "content" / "fixtures";

// A scratch folder for one test of one process, removed afterwards.
class ScratchDir {
public:
    // Build one only while a test runs, since current_test_info() is null otherwise. The name
    // holds the process id and the test's name but no counter, so a second ScratchDir in the same
    // test would wipe and share the first one's folder.
    ScratchDir() {
        path_ = fs::temp_directory_path() /
                ("wp-content-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so files left by a run that died before its destructor
        // could sit under the same name. They are cleared so that the test sees only what it
        // writes.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        // The overload taking an error_code reports a failed removal instead of throwing. An
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// GoogleTest builds a new fixture for each test, so each starts with its own engine and scene. The
// loader is constructed before the constructor's body registers the types, so the loads below rely
// on it seeing registrations made later. The registry must stay declared above the loader, which
// takes it in its initializer.
class AssetSourceTest : public ::testing::Test {
protected:
    AssetSourceTest() {
        RegisterEngineComponents(registry);
        RegisterSplineComponents(registry);
    }

    Engine engine;
    ComponentRegistry registry;
    SceneLoader loader{registry};
};

TEST_F(AssetSourceTest, FolderFileWinsAndAFolderInTheWayIsAnError) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "shapes" / "0-circle.json"); // a folder, not a file
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(dir.path() / "textures.bin", std::ios::binary) << "own";
    const AssetSource source(dir.path());

    EXPECT_EQ(source.Read("textures.bin"), (std::vector<std::uint8_t>{'o', 'w', 'n'}));
    const auto heart = FindAsset("shapes/1-heart.json");
    EXPECT_EQ(source.Read("shapes/1-heart.json"),
              std::vector<std::uint8_t>(heart->begin(), heart->end()));
    // The ".." steps back out of "shapes" and in again, so the path ends at the heart asset. The
    // folder holds no such file, so the embedded bytes answer here too.
    EXPECT_EQ(source.Read("shapes/../shapes/1-heart.json").size(), heart->size());
    EXPECT_EQ(source.Read((dir.path() / "textures.bin").string()).size(), 3u); // absolute

    // The source is part of the row because the expected message depends on whether there is a
    // folder to look in. The reason is a fragment to find in the message, not the whole text.
    struct Case {
        AssetSource source;
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {source, "shapes/0-circle.json", "is not a file"}, // no fallback to the embedded one
        {source, "shapes/none.json", "nor among the embedded assets"},
        {AssetSource(), "shapes/none.json", "no embedded asset shapes/none.json"},
        {AssetSource(), (dir.path() / "none.bin").string(), "no file"},
        {AssetSource(), "", "empty asset path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            c.source.Read(c.path);
            // Reached only when Read returns instead of throwing. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// Two kinds of escape are told apart by their messages: a path whose own ".." steps climb above
// the folder, and a path that looks harmless but passes through a symbolic link leading outside.
// Absolute paths are exempt from both.
TEST_F(AssetSourceTest, ARelativePathNeverLeadsOutOfTheFolder) {
    ScratchDir dir;
    const fs::path scene = dir.path() / "scene";
    fs::create_directories(scene / "shapes");
    std::ofstream(dir.path() / "secret.png", std::ios::binary) << "secret";
    std::ofstream(scene / "shapes" / "own.json", std::ios::binary) << "own";
    // Three links cover the cases: "leak.png" is a file link to the outside, "up" is a folder link
    // to the parent, so that "up/secret.png" has no ".." in it, and "alias.json" stays inside and
    // must remain readable.
    fs::create_symlink(dir.path() / "secret.png", scene / "leak.png");
    fs::create_symlink(dir.path(), scene / "up");
    fs::create_symlink(scene / "shapes" / "own.json", scene / "alias.json");
    const AssetSource source(scene);

    // Inside, through "..", "." or a link that stays inside, and absolute paths: read.
    EXPECT_EQ(source.Read("shapes/../shapes/./own.json").size(), 3u);
    EXPECT_EQ(source.Read("alias.json").size(), 3u);
    EXPECT_EQ(source.Read((dir.path() / "secret.png").string()).size(), 6u);
    // This path holds ".." as well, but it starts from an absolute folder, so the climbing rule
    // does not apply and the 6 bytes of "secret" are read.
    EXPECT_EQ(source.Read((scene / ".." / "secret.png").string()).size(), 6u);

    struct Case {
        AssetSource source;
        std::string path;
        std::string reason;
    };
    // Depth decides the climbing rows: "shapes/../../secret.png" goes down one and up two, ending
    // one above the folder, while "shapes/../shapes/./own.json" above never drops below zero. The
    // last row passes the length 9 (3 letters, the NUL, 5 more characters) because a string made
    // from the bare literal would stop at "own".
    const std::vector<Case> cases = {
        {source, "../secret.png", "climbs out of the scene file's folder"},
        {source, "../../secret.png", "climbs out of the scene file's folder"},
        {source, "shapes/../../secret.png", "climbs out of the scene file's folder"},
        {source, "..", "climbs out"},
        {source, "leak.png", "outside the scene file's folder"},
        {source, "up/secret.png", "outside the scene file's folder"},
        {AssetSource(), "../textures/trail0.png", "climbs out of the embedded assets"},
        {source, std::string("own\0.json", 9), "NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            c.source.Read(c.path);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            if (c.reason != "NUL") { // a climb says how to name a file outside
                EXPECT_NE(std::string(e.what()).find("absolute"), std::string::npos) << e.what();
            }
        }
    }

    // The same through a scene file: a clear error at the texture, nothing built.
    std::ofstream(scene / "climb.json")
        << R"({"textures": {"t": "../../secret.png"}, "objects": [{"name": "A"}]})";
    try {
        // LoadFile is used so that the texture path is resolved against the folder of climb.json,
        // the same folder the direct reads used.
        loader.LoadFile(engine.scene(), scene / "climb.json");
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_EQ(e.file(), (scene / "climb.json").string());
        EXPECT_EQ(e.place(), "/textures/t");
        EXPECT_NE(e.reason().find("climbs out"), std::string::npos) << e.reason();
    }
    // Object "A" is valid by itself, so an empty scene shows that the bad texture stopped the load
    // before any object was left behind.
    EXPECT_TRUE(engine.scene().objects().empty());
}

// What an embedded spline file holds, read straight from the bundle.
struct EmbeddedSpline {
    int points = 0;
    bool loop = false;
};
// Expected values come from the bundle itself, so editing an embedded shape does not break the
// tests that use it. at() throws on a missing key, which fails the test instead of comparing with
// a default.
EmbeddedSpline ReadEmbeddedSpline(const char* name) {
    const auto bytes = FindAsset(name);
    if (!bytes)
        throw std::runtime_error(std::string(name) + " is not embedded");
    const auto file = nlohmann::json::parse(bytes->begin(), bytes->end());
    return {static_cast<int>(file.at("points").size()), file.at("loop").get<bool>()};
}

TEST_F(AssetSourceTest, SplineSourceResolvesNextToTheSceneFirstThenEmbedded) {
    const auto roots = loader.LoadFile(engine.scene(), kFixtures / "own-assets.json");
    // Fatal on purpose: the next lines index both roots.
    ASSERT_EQ(roots.size(), 2u);
    const Spline* ownHeart = roots[0]->GetComponent<Spline>();
    const Spline* star = roots[1]->GetComponent<Spline>();
    EXPECT_EQ(ownHeart->controlPointCount(), 3); // fixtures/shapes/1-heart.json
    EXPECT_FALSE(ownHeart->loop);
    EXPECT_EQ(ownHeart->points()[2].position, glm::vec3(1, 1, 0));
    // The fixtures folder has no star, so its count and loop flag must match the embedded file,
    // while the heart above must match the fixture's 3 points.
    const EmbeddedSpline embeddedStar = ReadEmbeddedSpline("shapes/2-star.json");
    EXPECT_EQ(star->controlPointCount(), embeddedStar.points); // only the embedded one exists
    EXPECT_EQ(star->loop, embeddedStar.loop);

    // The same text without a folder sees only the embedded heart; a "loop" of its own
    // overrides the one of the source file (the path is a loop).
    const auto embedded = loader.LoadText(engine.scene(), R"({"objects": [
        {"name": "Heart", "components": [{"type": "Spline",
         "fields": {"points": {"source": "shapes/1-heart.json"}}}]},
        {"name": "Open", "components": [{"type": "Spline",
         "fields": {"loop": false, "points": {"source": "paths/1-lissajous.json"}}}]}]})",
                                          "inline.json", AssetSource());
    const EmbeddedSpline embeddedHeart = ReadEmbeddedSpline("shapes/1-heart.json");
    const EmbeddedSpline path = ReadEmbeddedSpline("paths/1-lissajous.json");
    // Without this check the last expectation could pass for the wrong reason: if the source file
    // were not a loop, "loop": false would override nothing.
    ASSERT_TRUE(path.loop);
    EXPECT_EQ(embedded[0]->GetComponent<Spline>()->controlPointCount(), embeddedHeart.points);
    EXPECT_EQ(embedded[0]->GetComponent<Spline>()->loop, embeddedHeart.loop);
    EXPECT_EQ(embedded[1]->GetComponent<Spline>()->controlPointCount(), path.points);
    EXPECT_FALSE(embedded[1]->GetComponent<Spline>()->loop);
}

// The largest double is about 1.8e308, so 2e308 has the form of a JSON number but no finite value.
// The loader must reject the file instead of passing an infinity on to the spline.
TEST_F(AssetSourceTest, ASplineFileWithANumberTooLargeIsNotJson) {
    try {
        loader.LoadText(engine.scene(), R"({"objects": [{"name": "S", "components": [
            {"type": "Spline", "fields": {"points": {"source": "shapes/too-large.json"}}}]}]})",
                        "big.json", AssetSource(kFixtures));
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        // The place points into the scene text, at the field that named the spline file; the
        // faulty file itself is named in the reason.
        EXPECT_EQ(e.place(), "/objects/0/components/0/fields/points/source");
        EXPECT_NE(e.reason().find("shapes/too-large.json: not JSON (the number 2e308 is too large"),
                  std::string::npos)
            << e.reason();
    }
    EXPECT_TRUE(engine.scene().objects().empty());
}

TEST_F(AssetSourceTest, TextureTheDecoderRejectsNamesTheTextureAndWhy) {
    const SceneLoader picky(registry, [](const std::string&, std::span<const std::uint8_t>) {
        return std::shared_ptr<const Texture>(); // no texture: the decoder could not read it
    });
    // The return after the throw is never reached, but it gives the lambda its return type.
    // Without it the type would be deduced as void, which does not fit a decoder that has to give
    // a texture.
    const SceneLoader failing(registry, [](const std::string&, std::span<const std::uint8_t>) {
        throw std::runtime_error("not a PNG");
        return TextureRef();
    });
    const std::string text =
        R"({"textures": {"glow": "textures/trail1.png"}, "objects": [{"name": "A"}]})";
    // A decoder that returns null and one that throws must look the same to the caller: a
    // SceneError at the texture's entry, with the asset's path in the reason.
    for (const SceneLoader* l : {&picky, &failing}) {
        try {
            l->LoadText(engine.scene(), text, "tex.json", AssetSource());
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            EXPECT_EQ(e.file(), "tex.json");
            EXPECT_EQ(e.place(), "/textures/glow");
            EXPECT_NE(e.reason().find("textures/trail1.png"), std::string::npos) << e.reason();
        }
    }
    EXPECT_TRUE(engine.scene().objects().empty());
}

} // namespace
} // namespace wp::testing
