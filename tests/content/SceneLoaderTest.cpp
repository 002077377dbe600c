// Scene files into objects and components: authored values of every field kind, hierarchy
// and placement, callback order, bindings, and rejection of bad files with nothing left.
#include "Probe.h"

#include "content/AssetBundle.h"
#include "content/SceneError.h"
#include "content/SceneLoader.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/spline/Components.h"
#include "platform/spline/Spline.h"
#include "platform/spline/SplineWalker.h"
#include "scene/SetTravelTime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wp::testing {
namespace {

// parent_path() drops the last part of the asset directory, so /src/assets leads to
// /src/tests/content/fixtures. The macro must not end in a slash: parent_path() would then strip
// only that slash and the fixtures would be sought inside the assets.
const std::filesystem::path kFixtures =
    std::filesystem::path(WP_ASSET_DIR).parent_path() / "tests" / "content" / "fixtures";

// GoogleTest builds this fixture anew for each test, so engine, scene and registry start fresh.
// What the tests do share is the static call list of Probe, which the constructor has to reset.
class SceneLoaderTest : public ::testing::Test {
protected:
    // The loader member already exists when this body runs, built on a registry without these
    // types. It finds them all the same, because type names are looked up during a load.
    SceneLoaderTest() {
        RegisterEngineComponents(registry);
        RegisterSplineComponents(registry);
        RegisterProbe(registry);
        registry.Register<SetTravelTime>();
        // The list outlives the fixture; without this, callbacks of an earlier test in the same
        // process would spoil the tests that compare it whole.
        Probe::calls().clear();
    }

    // Returns the top-level objects in file order. The scene owns them, so the pointers are good
    // only until it is cleared or they are destroyed. The name comes back from SceneError::file()
    // when the text is rejected.
    std::vector<SceneObject*> Load(std::string_view text, const std::string& name = "test.json") {
        return loader.LoadText(engine.scene(), text, name, AssetSource());
    }

    // The live objects of the scene by path, so a test can see exactly what a load left.
    std::vector<std::string> Paths() {
        std::vector<std::string> out;
        for (const auto& o : engine.scene().objects()) {
            // An object that is no longer alive may still sit in the list; it must not count as
            // something a load left.
            if (!o->isAlive())
                continue;
            std::string path;
            // Walks from the object up to its root and puts each name in front: Kid under Root
            // gives "/Kid", then "/Root/Kid".
            for (const SceneObject* at = o.get(); at; at = at->parent())
                path = "/" + at->name() + path;
            out.push_back(path);
        }
        return out;
    }

    Engine engine;
    // Must stay above the loader, which is initialised from it; members are built in declaration
    // order and destroyed in reverse.
    ComponentRegistry registry;
    SceneLoader loader{registry};
};

TEST_F(SceneLoaderTest, AuthoredValuesReachEveryFieldKind) {
    std::map<std::string, std::size_t> decoded; // texture name -> bytes handed to the decoder
    // This decoder notes the byte count and returns a texture that carries just its name, so no
    // image is decoded. The lambda holds decoded by reference, so the map has to outlive the
    // loader.
    const SceneLoader decoding(
        registry, [&decoded](const std::string& name, std::span<const std::uint8_t> bytes) {
            decoded[name] = bytes.size();
            auto t = std::make_shared<Texture>();
            t->name = name;
            return TextureRef(t);
        });
    const auto roots = decoding.LoadFile(engine.scene(), kFixtures / "every-field.json");
    ASSERT_EQ(roots.size(), 2u);
    auto* p = roots[0]->GetComponent<Probe>();
    auto* b = roots[1]->GetComponent<Probe>();
    ASSERT_TRUE(p && b);

    // The sizes are those of the embedded files: the decoder got the complete asset, under the
    // name the scene gives it and not under the asset's path.
    EXPECT_EQ(decoded, (std::map<std::string, std::size_t>{
                           {"white", FindAsset("textures/trail0.png")->size()},
                           {"glow", FindAsset("textures/trail1.png")->size()}}));

    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->count, -42);
    EXPECT_EQ(p->big, 9000000000LL);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_DOUBLE_EQ(p->precise, 0.125);
    EXPECT_EQ(p->label, "hello");
    EXPECT_EQ(p->v2, glm::vec2(1, 2));
    EXPECT_EQ(p->v3, glm::vec3(1, 2, 3));
    EXPECT_EQ(p->v4, glm::vec4(1, 2, 3, 4));
    // The parts are checked by name because glm's quaternion constructor takes w first by default.
    // These values are a 90 degree turn about y.
    EXPECT_FLOAT_EQ(p->q.x, 0.0f); // [x, y, z, w] as written
    EXPECT_FLOAT_EQ(p->q.y, 0.7071068f);
    EXPECT_FLOAT_EQ(p->q.w, 0.7071068f);
    EXPECT_EQ(p->color, (RgbaF{0.5f, 0.25f, 0, 1})); // alpha 1 when left out
    EXPECT_EQ(p->box, (Bounds{{1, 0, 0}, {2, 3, 4}}));
    // A tick is 100 ns, counted from 0001-01-01. 738944 days make 63844761600 s and the time of
    // day adds 49530.5 s; 63844811130.5 s times 10,000,000 is the expected number.
    EXPECT_EQ(p->when.ticks, 638448111305000000LL); // 2024-02-29 13:45:30.5
    // 1.5 s at ten million ticks a second.
    EXPECT_EQ(p->span.ticks, 15'000'000);

    ASSERT_EQ(p->gradient.colorKeys().size(), 2u); // sorted by time
    EXPECT_EQ(p->gradient.colorKeys()[0], (ColorKey{{1, 0, 0, 1}, 0}));
    EXPECT_EQ(p->gradient.colorKeys()[1], (ColorKey{{0, 0, 1, 1}, 1}));
    EXPECT_EQ(p->gradient.alphaKeys(), (std::vector<AlphaKey>{{0.5f, 0.5f}}));
    EXPECT_EQ(p->colorSetting.mode, GradientMode::TwoColors);
    EXPECT_EQ(p->colorSetting.color, (RgbaF{1, 1, 0, 1}));
    EXPECT_EQ(p->colorSetting.colorMin, (RgbaF{0, 1, 1, 0.5f}));
    EXPECT_FALSE(p->colorSetting.hasGradient);

    EXPECT_EQ(p->material.name, "trail");
    EXPECT_EQ(p->material.color, (RgbaF{1, 0, 1, 1}));
    ASSERT_TRUE(p->material.GetTexture("_MainTex"));
    EXPECT_EQ(p->material.GetTexture("_MainTex")->name, "glow");
    // A slot written as null is kept as a key with no texture behind it, so the map is checked as
    // well as the lookup.
    EXPECT_TRUE(p->material.textures().contains("_Mask"));
    EXPECT_FALSE(p->material.GetTexture("_Mask"));
    ASSERT_TRUE(p->texture);
    EXPECT_EQ(p->texture->name, "white");
    ASSERT_EQ(p->textures.size(), 3u);
    EXPECT_EQ(p->textures[0], p->material.GetTexture("_MainTex")); // one texture, shared
    EXPECT_FALSE(p->textures[1]);
    EXPECT_EQ(p->textures[2], p->texture);

    EXPECT_EQ(p->words, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(p->board, (std::vector<glm::vec2>{{0.6f, 0.6f}, {1, 0.5f}}));
    EXPECT_EQ(p->path3, (std::vector<glm::vec3>{{0, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(p->data, (std::vector<glm::vec4>{{1, 2, 3, 4}}));
    // The three vectors of a point are position, handleIn and handleOut, in that order.
    EXPECT_EQ(p->points, (std::vector<BezierPoint>{{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
                                                   {{2, 0, 0}, {-1, 0, 0}, {0, 0, 0}}}));
    EXPECT_EQ(p->mode, ProbeMode::Busy);

    // References: an object by relative path, a component by absolute path, by
    // "<path>#<Type>", by id, and a null list entry.
    SceneObject* pathObject = roots[1]->children().at(0);
    auto* spline = pathObject->GetComponent<Spline>();
    EXPECT_EQ(p->target.get(), roots[1]);
    EXPECT_EQ(p->spline.get(), spline);
    ASSERT_EQ(p->splines.size(), 3u);
    EXPECT_EQ(p->splines[0].get(), spline);
    EXPECT_FALSE(p->splines[1]);
    EXPECT_EQ(p->splines[2].get(), spline);
    // Each of the two Probes names the other, so no reading order could satisfy both at once:
    // references can be resolved only when the components of the whole file exist.
    EXPECT_EQ(p->partner.get(), b);
    EXPECT_EQ(b->partner.get(), p);

    // The spline came from its source file, loop flag included.
    EXPECT_EQ(spline->controlPointCount(), 12);
    EXPECT_TRUE(spline->loop);

    // Every field of the file was in place before the first OnCreate.
    EXPECT_FLOAT_EQ(p->speedAtCreate, 2.5f);
    // 7 is the speed of B's Probe, noted by A's Probe during its own OnCreate. Filling in fields
    // one component at a time, just before its callback, would give another number here.
    EXPECT_FLOAT_EQ(p->partnerSpeedAtCreate, 7.0f);
    EXPECT_TRUE(engine.log().lines().empty());
}

TEST_F(SceneLoaderTest, ObjectsKeepHierarchyPlacementAndFlags) {
    const auto roots = Load(R"({"objects": [
        {"name": "Root", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "persistent": true, "components": [{"type": "Probe", "enabled": false}],
         "children": [
            {"name": "Kid", "position": [0, 0, 1], "quaternion": [0, 0, 0, 2]},
            {"name": "Off", "active": false, "components": [{"type": "Probe"}]}]},
        {"name": "Second"}]})");
    ASSERT_EQ(roots.size(), 2u);
    SceneObject* root = roots[0];
    EXPECT_EQ(roots[1]->name(), "Second");
    ASSERT_EQ(root->children().size(), 2u);
    SceneObject* kid = root->children()[0];
    SceneObject* off = root->children()[1];
    EXPECT_EQ(kid->name(), "Kid");
    EXPECT_EQ(off->name(), "Off");
    EXPECT_EQ(kid->parent(), root);

    EXPECT_EQ(root->localPosition(), glm::vec3(1, 2, 3));
    // A 90 degree turn about y carries +z, the forward direction, to +x. The trigonometry rounds,
    // hence the tolerance.
    EXPECT_NEAR(glm::length(root->forward() - glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
    EXPECT_EQ(root->localScale(), glm::vec3(2));
    // The quaternion is normalised; the child sits at the parent's scaled, turned +z.
    EXPECT_NEAR(kid->localRotation().w, 1.0f, 1e-6f);
    // The local (0, 0, 1) is scaled by 2 to (0, 0, 2), turned to (2, 0, 0) and moved by (1, 2, 3),
    // which gives (3, 2, 3). Scaling, turning and moving in another order would end elsewhere.
    EXPECT_NEAR(glm::length(kid->position() - glm::vec3(3, 2, 3)), 0.0f, 1e-5f);

    EXPECT_TRUE(root->persistent());
    // The flag stays on the object that was given it; children do not get a copy.
    EXPECT_FALSE(kid->persistent());
    EXPECT_FALSE(off->activeSelf());
    EXPECT_TRUE(kid->activeSelf());
    EXPECT_FALSE(root->GetComponent<Probe>()->enabled());
    // A disabled component and one on an inactive object are created, not enabled.
    EXPECT_EQ(Probe::calls(), (std::vector<std::string>{"Root.OnCreate", "Off.OnCreate"}));
}

TEST_F(SceneLoaderTest, OnCreateThenOnEnableRunInFileOrder) {
    const auto roots = Load(R"({"objects": [
        {"name": "A", "components": [{"type": "Probe", "fields": {"partner": "B"}}],
         "children": [{"name": "C", "components": [{"type": "Probe"}]}]},
        {"name": "B", "components": [{"type": "Probe", "fields": {"speed": 3}}]}]})");
    // The tree is walked depth first: A, its child C, then B. OnCreate and OnEnable of one
    // component run back to back, so A is already enabled before C is created, and an OnEnable
    // cannot count on the OnCreate of a later component having run.
    EXPECT_EQ(Probe::calls(), (std::vector<std::string>{"A.OnCreate", "A.OnEnable", "C.OnCreate",
                                                        "C.OnEnable", "B.OnCreate", "B.OnEnable"}));
    // B is later in the file, yet its fields were set when A was created.
    EXPECT_FLOAT_EQ(roots[0]->GetComponent<Probe>()->partnerSpeedAtCreate, 3.0f);
}

TEST_F(SceneLoaderTest, BoundEventCallsTheMethodAndSurvivesItsFailureAndItsDestruction) {
    // Fail is bound ahead of Ping on the same event. Handlers run in binding order, so only this
    // order can show that an exception from one does not stop the next.
    const auto roots = Load(R"({
        "objects": [{"name": "A", "components": [{"type": "Probe", "id": "a"}]},
                    {"name": "B", "components": [{"type": "Probe", "id": "b"}]}],
        "bindings": [
            {"event": {"ref": "a", "event": "onPing"}, "call": {"ref": "b", "method": "Fail"}},
            {"event": {"ref": "a", "event": "onPing"}, "call": {"ref": "b", "method": "Ping"}}]})");
    auto* a = roots[0]->GetComponent<Probe>();
    // Shares ownership of B's component, so that b can still be read after its object is destroyed
    // further down. A plain pointer could dangle by then.
    const std::shared_ptr<Component> keep = roots[1]->GetComponent<Probe>()->SharedSelf();
    auto* b = static_cast<Probe*>(keep.get());

    a->onPing.Raise();
    EXPECT_EQ(b->pings, 1); // the failing handler did not stop the next one
    // One line for the one failure. ASSERT, because the next statement reads element 0.
    ASSERT_EQ(engine.log().lines().size(), 1u);
    const std::string& error = engine.log().lines()[0].text;
    for (const char* part : {"\"B\"", "Probe", "Fail", "probe failure"})
        EXPECT_NE(error.find(part), std::string::npos) << error << " lacks " << part;

    roots[1]->Destroy();
    // No step runs between the destruction and this raise, so the bindings have to go quiet at
    // once. The unchanged count covers Ping, and the absence of a second log line covers Fail.
    a->onPing.Raise();
    EXPECT_EQ(b->pings, 1);
    EXPECT_EQ(engine.log().lines().size(), 1u);
}

TEST_F(SceneLoaderTest, CompletedTripGetsANewTravelTime) {
    // 0.25 is exact in binary, so four frames add up to exactly the 1 s of the trip and no
    // rounding can push its end into a fifth.
    engine.time().SetFixedStep(0.25f);
    // The ids tie the binding to its two ends: onPathCompleted of the walker calls SetTime on the
    // component beside it. "comment" is a key the loader lets through, whereas a key such as
    // "extra" is rejected.
    const auto roots = Load(R"({
        "objects": [
            {"name": "Path", "components": [{"type": "Spline", "id": "path", "fields": {
                "points": [{"position": [0, 0, 0]}, {"position": [1, 0, 0]}]}}]},
            {"name": "Group", "components": [
                {"type": "SplineWalker", "id": "walker",
                 "fields": {"spline": {"ref": "path"}, "travelTime": 1, "mode": "Loop"}},
                {"type": "SetTravelTime", "id": "travel", "fields": {"min": 3, "max": 4}}]}],
        "bindings": [{"comment": "a new time each trip",
                      "event": {"ref": "walker", "event": "onPathCompleted"},
                      "call": {"ref": "travel", "method": "SetTime"}}]})");
    auto* walker = roots[1]->GetComponent<SplineWalker>();
    // Three steps cover 0.75 s of the 1 s trip, so the event has not been raised and the authored
    // time must still stand.
    for (int frame = 0; frame < 3; ++frame)
        engine.Step(0.25);
    EXPECT_FLOAT_EQ(walker->travelTime, 1.0f);
    engine.Step(0.25); // the trip ends in this frame
    // The handler has run within the step that finished the trip. From min 3 and max 4 the test
    // expects exactly 3, the lower bound.
    EXPECT_FLOAT_EQ(walker->travelTime, 3.0f);
    EXPECT_TRUE(engine.log().lines().empty());
}

// A file whose second object carries the given Probe fields, after a first that is fine.
std::string SecondProbeWith(const std::string& fields) {
    return R"({"objects": [{"name": "First", "components": [{"type": "Probe", "id": "first"}]},
        {"name": "Second", "components": [{"type": "Probe", "fields": {)" +
           fields + "}}]}]}";
}

TEST_F(SceneLoaderTest, BadFileNamesFilePlaceAndReasonAndLeavesNothing) {
    // An object from an earlier, good load has to come through each rejection unharmed, which an
    // empty scene could not show.
    Load(R"({"objects": [{"name": "Kept", "components": [{"type": "Probe"}]}]})", "good.json");
    // A copy, not a reference: any callback made while a bad file is loaded or undone shows up as
    // a difference from it.
    const std::vector<std::string> before = Probe::calls();
    const std::string f = "/objects/1/components/0/fields";

    struct Case {
        std::string text;
        // Compared exactly. It is line, column and byte where the text cannot be parsed, and
        // otherwise a JSON Pointer to the offending value, or "(top level)" for the root.
        std::string place;
        // Only has to occur somewhere in the message, so the words around it may change.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {R"({"objects": [)", "line 1, column 14 (byte 13)", "unexpected end of input"},
        {"{\n  \"objects\": ]}", "line 2, column 14 (byte 15)", "unexpected ']'"},
        {R"([])", "(top level)", "expected an object, got an array"},
        {R"({"objects": [], "comment": 1e400})", "line 1, column 28 (byte 27)",
         "the number 1e400 is too large for a double"},
        {R"({"objects": [], "extra": 1})", "/extra", "unknown key \"extra\""},
        {R"({"version": 2, "objects": []})", "/version", "version 1"},
        {R"({"objects": [{"components": []}]})", "/objects/0", "needs \"name\""},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "persistent": true}]}]})",
         "/objects/0/children/0/persistent", "only a top-level object"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})",
         "/objects/0/components/0/type", "unknown component type \"Nope\""},
        {SecondProbeWith(R"("nope": 1)"), f + "/nope", "unknown field \"nope\" of Probe"},
        {SecondProbeWith(R"("a/b~": 1)"), f + "/a~1b~0", "unknown field \"a/b~\""},
        {SecondProbeWith(R"("count": "three")"), f + "/count", "expected a whole number"},
        {SecondProbeWith(R"("count": 3000000000)"), f + "/count", "32-bit range"},
        {SecondProbeWith(R"("v3": [1, "x", 3])"), f + "/v3/1", "expected a number, got a string"},
        {SecondProbeWith(R"("mode": "Asleep")"), f + "/mode", "not one of Idle, Busy, Done"},
        {SecondProbeWith(R"("onPing": 1)"), f + "/onPing", "\"bindings\""},
        {SecondProbeWith(R"("target": "Missing")"), f + "/target", "no object named \"Missing\""},
        {R"({"objects": [{"name": "X"}, {"name": "X", "components": [{"type": "Probe",
             "fields": {"target": "X"}}]}]})",
         "/objects/1/components/0/fields/target", "2 objects are named \"X\""},
        {SecondProbeWith(R"("partner": {"ref": "ghost"})"), f + "/partner/ref",
         "no component with id \"ghost\""},
        {SecondProbeWith(R"("spline": {"ref": "first"})"), f + "/spline/ref",
         "is a Probe, not a Spline"},
        {SecondProbeWith(R"("texture": "none")"), f + "/texture", "unknown texture \"none\""},
        {SecondProbeWith(R"("points": {"source": "shapes/none.json"})"), f + "/points/source",
         "no embedded asset shapes/none.json"},
        {SecondProbeWith(R"("points": {"source": "textures/trail0.png"})"), f + "/points/source",
         "not JSON"},
        {R"({"textures": {"t": "textures/none.png"}, "objects": []})", "/textures/t",
         "no embedded asset textures/none.png"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "id": "a"}]},
                         {"name": "B", "components": [{"type": "Probe", "id": "a"}]}]})",
         "/objects/1/components/0/id", "already used at /objects/0/components/0/id"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "id": "a"}]}],
             "bindings": [{"event": {"ref": "a", "event": "onPing"},
                           "call": {"ref": "a", "method": "Pong"}}]})",
         "/bindings/0/call/method", "has no method \"Pong\" (methods: Ping, Fail)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only SceneError is caught; an exception of another type ends the test as a failure.
        // ADD_FAILURE is not fatal, so a file that loads by mistake still goes through the scene
        // checks below.
        try {
            Load(c.text, "bad.json");
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            EXPECT_EQ(e.file(), "bad.json");
            EXPECT_EQ(e.place(), c.place);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
            EXPECT_NE(std::string(e.what()).find("bad.json: " + c.place), std::string::npos);
        }
        // Checked inside the loop, so that leftovers are reported with the text that caused them.
        EXPECT_EQ(Paths(), (std::vector<std::string>{"/Kept"}));
        EXPECT_EQ(Probe::calls(), before);
    }

    engine.Step(1.0 / 60); // nothing of a rejected file waits to start either
    // OnStart waits for the first step, even for Kept. Had a rejected Probe stayed queued, its
    // OnStart would follow and Kept's would not be the last call.
    EXPECT_EQ(Probe::calls().back(), "Kept.OnStart");
    EXPECT_TRUE(engine.log().lines().empty());

    // The same loader and scene still work after all the failures, and a load adds to what the
    // scene holds instead of replacing it.
    Load(R"({"objects": [{"name": "Later", "components": [{"type": "Probe"}]}]})", "later.json");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/Kept", "/Later"}));
    EXPECT_EQ(Probe::calls().back(), "Later.OnEnable");
}

TEST_F(SceneLoaderTest, EveryTruncatedPrefixIsRejected) {
    const std::string text = R"({"objects": [{"name": "A", "position": [1, 2, 3],
        "components": [{"type": "Probe", "id": "a", "fields": {"label": "x", "partner": "A"}}]}],
        "bindings": [{"event": {"ref": "a", "event": "onPing"},
                      "call": {"ref": "a", "method": "Ping"}}]})";
    // Starts with the empty text and stops one short of the full length. Even the longest prefix
    // lacks the closing brace, so none is complete JSON, however many finished objects it
    // contains.
    for (std::size_t n = 0; n < text.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(Load(text.substr(0, n), "cut.json"), SceneError);
    }
    EXPECT_TRUE(Paths().empty());
    EXPECT_TRUE(Probe::calls().empty());
    // Shows that the text itself is good, so the rejections above came from the cuts alone.
    Load(text);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/A"}));
}

TEST_F(SceneLoaderTest, RunawayNestingIsAnErrorNotAStackOverflow) {
    // Each level opens an object and its "children" array, and the second loop closes them all:
    // depth 1 gives {"objects": [{"name": "n", "children": []}]}.
    const auto nested = [](int depth) {
        std::string text = R"({"objects": [)";
        for (int i = 0; i < depth; ++i)
            text += R"({"name": "n", "children": [)";
        for (int i = 0; i < depth; ++i)
            text += "]}";
        return text + "]}";
    };
    // 128 levels is the deepest nesting accepted, with one object on each.
    Load(nested(128), "deep.json");
    EXPECT_EQ(engine.scene().objects().size(), 128u);
    // Without this the 128 good objects would still be there for the last check, which expects an
    // empty scene.
    engine.scene().Clear();

    std::string place = "/objects/0";
    // /objects/0 is level 1, so 128 more steps down name level 129, the first one past the limit.
    for (int i = 0; i < 128; ++i)
        place += "/children/0";
    try {
        // Far deeper than the limit, so reading has to stop by counting levels; going down the
        // whole text by recursion could exhaust the stack before any error was reported.
        Load(nested(100000), "deep.json");
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_EQ(e.place(), place);
        EXPECT_NE(e.reason().find("deeper than 128"), std::string::npos) << e.reason();
    }
    EXPECT_TRUE(Paths().empty());
}

TEST_F(SceneLoaderTest, MissingSceneFileOrEmbeddedSceneIsASceneError) {
    const std::filesystem::path missing = kFixtures / "no-such-scene.json";
    try {
        loader.LoadFile(engine.scene(), missing);
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        // For a file on disk the error carries the path as it was passed in. For an embedded
        // scene, below, the name only has to contain the requested one.
        EXPECT_EQ(e.file(), missing.string());
        EXPECT_NE(e.reason().find("cannot open"), std::string::npos) << e.reason();
    }
    try {
        loader.LoadEmbedded(engine.scene(), "scenes/none.json");
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_NE(e.file().find("scenes/none.json"), std::string::npos);
        EXPECT_NE(e.reason().find("no such embedded scene"), std::string::npos);
    }
    EXPECT_TRUE(Paths().empty());
}

TEST_F(SceneLoaderTest, ASceneFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
    // A FIFO would block the load for ever for want of a writer; a device would run on.
    const std::filesystem::path fifo = std::filesystem::temp_directory_path() /
                                       ("wp-scene-fifo-" + std::to_string(::getpid()));
    // mkfifo fails if the path already exists, and without the FIFO the first case would test
    // nothing, so this check is fatal.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both pairs must have the same type for the list to be deduced, which is why the device path
    // is wrapped in an explicit path.
    for (const auto& [file, reason] :
         {std::pair{fifo, "it is a FIFO, not a regular file"},
          std::pair{std::filesystem::path("/dev/zero"), "it is a device, not a regular file"}}) {
        SCOPED_TRACE(file.string());
        try {
            loader.LoadFile(engine.scene(), file);
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            EXPECT_EQ(e.file(), file.string());
            EXPECT_EQ(e.reason(), reason);
        }
    }
    // The loop uses only non-fatal checks, so a failed expectation does not skip this removal.
    std::filesystem::remove(fifo);
    EXPECT_TRUE(Paths().empty());
}

} // namespace
} // namespace wp::testing
