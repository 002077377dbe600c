// The bounds on every size a scene file gives: a size past its bound rejects the file at the
// place that gave it, naming the bound, before anything of that size is allocated; a size at
// its bound passes.
#include "content/SceneBudget.h"
#include "content/SceneError.h"
#include "content/SceneLoader.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/spline/Components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace wp::testing {
namespace {

namespace fs = std::filesystem;

// The fields are pasted in as raw JSON text, so a caller can give numbers and lists of any size
// without building them as values first.
std::string Emitter(const std::string& fields) {
    return R"({"type": "ParticleSystem", "fields": {)" + fields + "}}";
}

// All components go on a single object, so the n-th string, counted from zero, is reported at
// "/objects/0/components/n".
std::string Scene(const std::vector<std::string>& components) {
    std::string list;
    for (const std::string& c : components)
        list += (list.empty() ? "" : ", ") + c;
    return R"({"objects": [{"name": "A", "components": [)" + list + "]}]}";
}

// "[[0, 0], [0, 0], ...]": n two-vectors.
std::string Pairs(std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", [0, 0]" : "[0, 0]";
    return out + "]";
}

// The points all lie at the origin, since the tests that use them look only at how many there are.
std::string Points(std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i)
        out += std::string(i ? ", " : "") + R"({"position": [0, 0, 0]})";
    return out + "]";
}

// The header of a PNG of the given size and nothing after it: enough to be measured.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    // The signature contains no zero byte, so the plain literal is copied whole. The two pieces
    // that do contain zeros are given explicit lengths, 8 and 5, because they would otherwise end
    // at the first zero.
    std::string b = "\x89PNG\r\n\x1a\n";
    b += std::string("\0\0\0\x0dIHDR", 8);
    // PNG stores sizes with the high byte first, so the shifts run from 24 down to 0: 4097 is
    // 0x1001 and becomes 00 00 10 01.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            b += static_cast<char>((v >> shift) & 0xff);
    return b + std::string("\x08\x06\0\0\0", 5);
}

// The texts below use ParticleSystem and Spline, so both groups of types are registered before any
// load. Each test gets its own engine, which lets the checks for an empty scene speak for that
// test alone.
class SceneBudgetTest : public ::testing::Test {
protected:
    SceneBudgetTest() {
        RegisterEngineComponents(registry);
        RegisterSplineComponents(registry);
    }

    Engine engine;
    ComponentRegistry registry;
    SceneLoader loader{registry};
};

TEST_F(SceneBudgetTest, ASizePastItsBoundNamesFilePlaceAndBoundAndBuildsNothing) {
    const std::string c0 = "/objects/0/components/0";
    const std::string c1 = "/objects/0/components/1";
    std::string manyObjects = R"({"objects": [)";
    // The "<=" is deliberate: it writes one object more than the bound. Counting from zero, the
    // surplus object has index 10000, which is the place the last row expects.
    for (std::size_t i = 0; i <= SceneBudget::kMaxObjects; ++i)
        manyObjects += std::string(i ? ", " : "") + R"({"name": "o"})";
    manyObjects += "]}";

    struct Case {
        std::string text;
        std::string place;
        std::string reason;
    };
    // Some rows break a bound on one value, others a total. 60000 and 40001 particles each pass
    // alone but add up to 100001, so the second emitter is blamed. 2000 particles with 4096 points
    // each need 8192000 trail points, though both numbers are within their own ranges. The emitter
    // without fields brings its default 1000 particles, and 99999 + 1000 gives 100999; with no
    // field to point at, the place is the component.
    const std::vector<Case> cases = {
        {Scene({Emitter(R"("maxParticles": 50000000)")}), c0 + "/fields/maxParticles",
         "outside the bound of 0..100000 particles"},
        {Scene({Emitter(R"("maxParticles": 2147483647)")}), c0 + "/fields/maxParticles",
         "outside the bound of 0..100000 particles"},
        {Scene({Emitter(R"("maxParticles": -1)")}), c0 + "/fields/maxParticles",
         "outside the bound"},
        {Scene({Emitter(R"("maxParticles": 60000)"), Emitter(R"("maxParticles": 40001)")}),
         c1 + "/fields/maxParticles", "100001 particles, over the bound of 100000"},
        {Scene({Emitter(R"("maxPointsPerTrail": 4097)")}), c0 + "/fields/maxPointsPerTrail",
         "outside the bound of 1..4096 points"},
        {Scene({Emitter(R"("maxPointsPerTrail": 0)")}), c0 + "/fields/maxPointsPerTrail",
         "outside the bound"},
        // 2000 particles at the default 64 points take no trail bound; 4096 points do.
        {Scene({Emitter(R"("maxParticles": 2000, "maxPointsPerTrail": 4096)")}),
         c0 + "/fields/maxParticles", "8192000 points, over the bound of 6400000"},
        // Without the field, the emitter's default counts, at the emitter.
        {Scene({Emitter(R"("maxParticles": 99999)"), Emitter("")}), c1,
         "100999 particles, over the bound"},
        {Scene({Emitter(R"("widthOverTrail": )" + Pairs(SceneBudget::kMaxListEntries + 1))}),
         c0 + "/fields/widthOverTrail", "65537 entries, over the bound of 65536"},
        {Scene({R"({"type": "Spline", "fields": {"points": )" +
                Points(SceneBudget::kMaxSplinePoints + 1) + "}}"}),
         c0 + "/fields/points", "10001 control points, over the bound of 10000"},
        {manyObjects, "/objects/10000", "more than 10000 objects"},
    };
    for (const Case& c : cases) {
        // Some texts hold thousands of entries, so only the first 160 characters go into a failure
        // message.
        SCOPED_TRACE(c.text.substr(0, 160));
        try {
            loader.LoadText(engine.scene(), c.text, "big.json", AssetSource());
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            EXPECT_EQ(e.file(), "big.json");
            EXPECT_EQ(e.place(), c.place);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
            // Whatever the bound, the message must also name the document a scene's author can
            // turn to.
            EXPECT_NE(e.reason().find("assets/scenes/README.md"), std::string::npos);
        }
        // Stands after the catch so that it runs in every row. The rows share one engine, so it
        // also shows that the next row starts from an empty scene.
        EXPECT_TRUE(engine.scene().objects().empty());
    }
}

TEST_F(SceneBudgetTest, SplineFilesCountAtEveryUse) {
    // Eleven uses of a 10000-point file pass each spline's bound but not the scene's.
    const fs::path dir = fs::temp_directory_path() / ("wp-budget-" + std::to_string(::getpid()));
    // The process id in the folder's name keeps test programs running at the same time out of each
    // other's files.
    fs::create_directories(dir / "shapes");
    std::ofstream(dir / "shapes" / "long.json") << R"({"name": "long", "loop": false, "points": )" +
                                                       Points(SceneBudget::kMaxSplinePoints) + "}";
    std::string objects;
    for (int i = 0; i < 11; ++i)
        objects += std::string(i ? ", " : "") + R"({"name": "S", "components": [{"type":
            "Spline", "fields": {"points": {"source": "shapes/long.json"}}}]})";
    // Ten uses make exactly 100000 points, which is still allowed; the eleventh would make 110000.
    // That is why the error is expected at object 10, counted from zero, and it shows that a file
    // used again is counted again.
    std::ofstream(dir / "scene.json") << R"({"objects": [)" + objects + "]}";
    try {
        loader.LoadFile(engine.scene(), dir / "scene.json");
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_EQ(e.place(), "/objects/10/components/0/fields/points/source");
        EXPECT_NE(e.reason().find("over the bound of 100000 for all splines"), std::string::npos)
            << e.reason();
    }
    EXPECT_TRUE(engine.scene().objects().empty());
    fs::remove_all(dir);
}

TEST_F(SceneBudgetTest, OversizedFilesAndImagesAreRefusedBeforeTheyAreRead) {
    const fs::path dir =
        fs::temp_directory_path() / ("wp-budget-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Sparse: a file past the bound costs no disk.
    std::ofstream(dir / "huge.json").close();
    // resize_file needs an existing file, hence the empty one made just before. Growing it to
    // 16777217 bytes puts it one byte past the bound.
    fs::resize_file(dir / "huge.json", SceneBudget::kMaxFileBytes + 1);
    std::ofstream(dir / "wide.png", std::ios::binary) << PngHeader(4097, 1);
    std::ofstream(dir / "tall.png", std::ios::binary) << PngHeader(1, 70000);
    // One such image is 4096 x 4096 = 16777216 pixels, so four make 67108864, the bound for all
    // textures, and a fifth goes over. The images have no pixel data, so these cases depend on the
    // size being read from the header alone.
    std::ofstream(dir / "edge.png", std::ios::binary) << PngHeader(4096, 4096);

    struct Case {
        std::string text;
        std::string place;
        std::string reason;
    };
    // The five names run in alphabetical order, so "e" comes last whether entries are visited as
    // written or sorted by key. All five name the same file, so the total has to count entries,
    // not distinct files.
    const std::vector<Case> cases = {
        {R"({"textures": {"w": "wide.png"}, "objects": []})", "/textures/w",
         "4097x1 pixels, over the bound of 4096 pixels a side"},
        {R"({"textures": {"t": "tall.png"}, "objects": []})", "/textures/t", "1x70000 pixels"},
        // Four images at the side bound are the pixel bound; a fifth is past it.
        {R"({"textures": {"a": "edge.png", "b": "edge.png", "c": "edge.png", "d": "edge.png",
             "e": "edge.png"}, "objects": []})",
         "/textures/e", "over the bound of 67108864 for all textures"},
        {R"({"objects": [{"name": "S", "components": [{"type": "Spline",
             "fields": {"points": {"source": "huge.json"}}}]}]})",
         "/objects/0/components/0/fields/points/source", "over the bound of 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row overwrites the same scene file; opening the stream truncates it, and the
        // temporary closes it before the load. The text has to be a file in this folder for
        // "wide.png" and "huge.json" to be found beside it.
        std::ofstream(dir / "scene.json") << c.text;
        try {
            loader.LoadFile(engine.scene(), dir / "scene.json");
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            EXPECT_EQ(e.place(), c.place);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
    }
    try {
        // Here the oversized file is the scene itself, not a spline it refers to, so the error is
        // checked for the file's name.
        loader.LoadFile(engine.scene(), dir / "huge.json");
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_EQ(e.file(), (dir / "huge.json").string());
        EXPECT_NE(e.reason().find("over the bound of 16777216 bytes"), std::string::npos);
    }
    EXPECT_TRUE(engine.scene().objects().empty());
    fs::remove_all(dir);
}

// Drives the counters directly, with no loader or engine. Counts add up within one SceneBudget, so
// each block makes a new one to keep its bound apart from the others.
TEST(SceneBudgetCountTest, SizesAtTheirBoundsPassAndOneMoreFails) {
    // One place serves every call, because only whether a call throws is checked here.
    const ScenePlace at("f.json", "/x");
    {
        SceneBudget b;
        // 100000 particles at 64 points each are 6400000 trail points, so this single emitter
        // fills both totals exactly.
        EXPECT_NO_THROW(b.CountEmitter(SceneBudget::kMaxParticles, at, 64, at));
        // Zero particles add no trail points however long a trail may be, so this passes even with
        // both totals full.
        EXPECT_NO_THROW(b.CountEmitter(0, at, SceneBudget::kMaxPointsPerTrail, at));
        EXPECT_THROW(b.CountEmitter(1, at, 1, at), SceneError);
    }
    {
        SceneBudget b;
        EXPECT_NO_THROW(b.CountEmitter(1600, at, 4000, at)); // the trail-point bound exactly
        // Only 1601 particles are counted by now, far below 100000, so it must be the trail total
        // that refuses this one.
        EXPECT_THROW(b.CountEmitter(1, at, 1, at), SceneError); // one point past the trails
    }
    {
        SceneBudget b;
        EXPECT_NO_THROW(b.CountSplinePoints(SceneBudget::kMaxSplinePoints, at));
        // Both calls together make 20001 points, well under the 100000 for all splines, so the
        // throw comes from the bound on a single spline.
        EXPECT_THROW(b.CountSplinePoints(SceneBudget::kMaxSplinePoints + 1, at), SceneError);
    }
    {
        SceneBudget b;
        EXPECT_NO_THROW(b.CountTexture(SceneBudget::kMaxTextureSide, 1, at));
        // The second texture puts the long side in the height, showing that both sides are
        // checked. The pixels so far are a few thousand, so the total for all textures plays no
        // part.
        EXPECT_THROW(b.CountTexture(1, SceneBudget::kMaxTextureSide + 1, at), SceneError);
    }
    {
        SceneBudget b;
        // These calls need no expectation of their own: an early throw would escape and fail the
        // test.
        for (std::size_t i = 0; i < SceneBudget::kMaxComponents; ++i)
            b.CountComponent(at);
        EXPECT_THROW(b.CountComponent(at), SceneError);
    }
    // CheckList is static and keeps no running total, so each list is measured alone and a full
    // one does not use up room for the next.
    EXPECT_NO_THROW(SceneBudget::CheckList(SceneBudget::kMaxListEntries, at));
    EXPECT_THROW(SceneBudget::CheckList(SceneBudget::kMaxListEntries + 1, at), SceneError);
    // Unlike the counters, this check returns text instead of throwing, so the caller decides how
    // to report it.
    EXPECT_EQ(SceneBudget::FileTooLarge(SceneBudget::kMaxFileBytes), "");
    EXPECT_NE(SceneBudget::FileTooLarge(SceneBudget::kMaxFileBytes + 1), "");
}

} // namespace
} // namespace wp::testing
