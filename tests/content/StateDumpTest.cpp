// The state dump: every field of every component under its own name in the forms the
// loader reads back, class-wide fields, the emitters' trail colour, and valid JSON.
#include "Probe.h"

#include "content/AllComponents.h"
#include "content/SceneLoader.h"
#include "content/StateDump.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "platform/spline/Components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wp::testing {
namespace {

using Json = nlohmann::ordered_json;

// The loader tests read every-field.json from this folder too, so a value changed there has to be
// changed in the expectations of both.
const std::filesystem::path kFixtures =
    std::filesystem::path(WP_ASSET_DIR).parent_path() / "tests" / "content" / "fixtures";

// Each test gets a new engine and registry. The call list of Probe is not cleared here, since no
// test in this file reads it.
class StateDumpTest : public ::testing::Test {
protected:
    StateDumpTest() {
        RegisterEngineComponents(registry);
        RegisterSplineComponents(registry);
        RegisterProbe(registry);
    }

    // Finds an object by its path. The result refers into dump, so dump has to outlive it; a
    // temporary dump will do only if the result is copied within the same expression.
    static const Json& Object(const Json& dump, const std::string& path) {
        for (const Json& o : dump.at("objects")) {
            if (o.at("path") == path)
                return o;
        }
        // Throwing fails the test with the missing path in the message, where returning an empty
        // value would only cause a puzzling mismatch later.
        throw std::runtime_error("no object " + path + " in the dump");
    }
    // Gives the fields of the first component of that type on the object; a second one of the same
    // type is not reached. The lifetime rule of Object() holds here too.
    static const Json& Fields(const Json& dump, const std::string& path, const std::string& type) {
        for (const Json& c : Object(dump, path).at("components")) {
            if (c.at("type") == type)
                return c.at("fields");
        }
        throw std::runtime_error("no " + type + " on " + path + " in the dump");
    }

    Engine engine;
    ComponentRegistry registry;
    SceneLoader loader{registry};
};

// Records the name of every field a component visits, whatever its kind.
class FieldNames final : public FieldVisitor {
public:
    std::vector<std::string> names;

// Makes one overload per field type. override lets a line compile only if the base class has an
// overload for exactly that type. The macro takes a single argument, so a type with a bare comma
// in it would not fit.
#define WP_NAME_OF(Type)                                                                           \
    void Visit(std::string_view name, Type&) override {                                            \
        names.emplace_back(name);                                                                  \
    }
    WP_NAME_OF(bool)
    WP_NAME_OF(std::int32_t)
    WP_NAME_OF(std::int64_t)
    WP_NAME_OF(float)
    WP_NAME_OF(double)
    WP_NAME_OF(std::string)
    WP_NAME_OF(glm::vec2)
    WP_NAME_OF(glm::vec3)
    WP_NAME_OF(glm::vec4)
    WP_NAME_OF(glm::quat)
    WP_NAME_OF(RgbaF)
    WP_NAME_OF(Bounds)
    WP_NAME_OF(DateTime)
    WP_NAME_OF(TimeSpan)
    WP_NAME_OF(Gradient)
    WP_NAME_OF(ColorSetting)
    WP_NAME_OF(Material)
    WP_NAME_OF(TextureRef)
    WP_NAME_OF(std::vector<TextureRef>)
    WP_NAME_OF(std::vector<std::string>)
    WP_NAME_OF(std::vector<glm::vec2>)
    WP_NAME_OF(std::vector<glm::vec3>)
    WP_NAME_OF(std::vector<glm::vec4>)
    WP_NAME_OF(std::vector<Particle>)
    WP_NAME_OF(std::vector<BezierPoint>)
    WP_NAME_OF(Ref<SceneObject>)
    WP_NAME_OF(ComponentSlot)
    WP_NAME_OF(ComponentListSlot)
    WP_NAME_OF(Event<>)
#undef WP_NAME_OF
    void VisitEnum(std::string_view name, std::int32_t&,
                   std::initializer_list<std::string_view>) override {
        // Enums arrive as a number with a list of value names, through a call of their own, so the
        // macro cannot cover them.
        names.emplace_back(name);
    }
};

// ordered_json keeps keys in the order they were inserted, so comparing this list with a list of
// visited names checks the order as well as the names.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(StateDumpRegistryTest, EveryRegisteredTypeDumpsEachFieldOnceUnderItsName) {
    Engine engine;
    ComponentRegistry registry;
    RegisterAllComponents(registry);
    // Inside a batch the components are in the scene but none of their callbacks runs.
    engine.scene().BeginBatch();
    // One entry per type, in the order the objects are created. The later loop relies on this to
    // match entry i with object i of the dump.
    std::vector<std::pair<std::string, std::vector<std::string>>> visited;
    for (const std::string& type : registry.names()) {
        auto component = registry.Create(type);
        engine.scene().CreateObject(type)->AddComponent(component);
        // The same component that goes into the dump is visited here, so both lists describe one
        // object and can differ only through the dump.
        FieldNames names;
        component->VisitFields(names);
        visited.emplace_back(type, std::move(names.names));
    }
    // Has to come before AbortBatch(), which throws the batch's objects away.
    const Json dump = DumpState(engine, registry);
    engine.scene().AbortBatch();

    ASSERT_EQ(dump.at("objects").size(), visited.size());
    for (std::size_t i = 0; i < visited.size(); ++i) {
        const auto& [type, names] = visited[i];
        SCOPED_TRACE(type);
        const Json& component = dump.at("objects")[i].at("components").at(0);
        EXPECT_EQ(component.at("type"), type);
        // A name visited twice would hide one of the two fields.
        EXPECT_EQ(Keys(component.at("fields")), names);
        FieldNames statics;
        // VisitStatics() returns false for a type without class-wide fields, and such a type must
        // have no entry at all, not even an empty one.
        if (registry.VisitStatics(type, statics))
            EXPECT_EQ(Keys(dump.at("statics").at(type)), statics.names);
        else
            EXPECT_FALSE(dump.at("statics").contains(type));
    }
}

TEST_F(StateDumpTest, EveryFieldOfEveryComponentUnderItsOwnName) {
    loader.LoadFile(engine.scene(), kFixtures / "every-field.json");
    const Json dump = DumpState(engine, registry);

    // In visit order, each in the form the scene loader reads.
    const Json expected = Json::parse(R"({
        "flag": true, "count": -42, "big": 9000000000, "speed": 2.5, "precise": 0.125,
        "label": "hello", "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4],
        "q": [0, 0.7071068, 0, 0.7071068],
        "color": {"r": 0.5, "g": 0.25, "b": 0, "a": 1},
        "box": {"center": [1, 0, 0], "extents": [2, 3, 4]},
        "when": {"iso": "2024-02-29T13:45:30.5000000", "ticks": 638448111305000000},
        "span": {"ticks": 15000000, "seconds": 1.5},
        "gradient": {
            "colorKeys": [{"color": {"r": 1, "g": 0, "b": 0, "a": 1}, "time": 0},
                          {"color": {"r": 0, "g": 0, "b": 1, "a": 1}, "time": 1}],
            "alphaKeys": [{"alpha": 0.5, "time": 0.5}]},
        "colorSetting": {"mode": "TwoColors",
                         "color": {"r": 1, "g": 1, "b": 0, "a": 1},
                         "colorMin": {"r": 0, "g": 1, "b": 1, "a": 0.5},
                         "gradient": null, "gradientMin": null},
        "material": {"name": "trail", "color": {"r": 1, "g": 0, "b": 1, "a": 1},
                     "textures": {"_MainTex": "glow", "_Mask": null}},
        "texture": "white", "textures": ["glow", null, "white"],
        "words": ["one", "two"], "board": [[0.6, 0.6], [1, 0.5]],
        "path3": [[0, 0, 0], [1, 1, 1]], "data": [[1, 2, 3, 4]],
        "particles": {"length": 0},
        "points": [{"position": [0, 0, 0], "handleIn": [0, 0, 0], "handleOut": [1, 0, 0]},
                   {"position": [2, 0, 0], "handleIn": [-1, 0, 0], "handleOut": [0, 0, 0]}],
        "target": "/B", "spline": "/B/Path#Spline",
        "splines": ["/B/Path#Spline", null, "/B/Path#Spline"],
        "partner": "/B#Probe", "mode": "Busy", "onPing": {"handlers": 0}})");
    // Objects of ordered_json compare as sequences, so a field in the wrong place fails here just
    // as a wrong value does.
    EXPECT_EQ(Fields(dump, "/A", "Probe"), expected);

    const Json& b = Object(dump, "/B");
    // Children are listed by path; their contents stand in entries of their own.
    EXPECT_EQ(b.at("children"), Json::parse(R"(["/B/Path"])"));
    EXPECT_EQ(b.at("components").at(0).at("enabled"), true);
    const Json& spline = Fields(dump, "/B/Path", "Spline");
    EXPECT_EQ(spline.at("loop"), true);
    EXPECT_EQ(spline.at("points").size(), 12u);
}

TEST_F(StateDumpTest, LoaderReadsBackWhatTheDumpWrote) {
    loader.LoadFile(engine.scene(), kFixtures / "every-field.json");
    // Copied out at once, because the dump is a temporary that ends with this statement.
    const Json first = Fields(DumpState(engine, registry), "/A", "Probe");

    // Run-time state (live particles, event handlers) is not authored; the rest is.
    Json fields = first;
    // Particles are dumped only as a length, and the loader rejects an event given as a field,
    // pointing to "bindings" instead.
    fields.erase("particles");
    fields.erase("onPing");
    // A braced list becomes an object when all its elements are pairs that start with a string,
    // and an array otherwise; the extra pair of braces is what keeps a list of one component an
    // array. The dump holds only texture names, so the file must map them to assets again. B, its
    // Probe and the Spline on Path are there as targets for A's references.
    const Json file = {
        {"textures", {{"white", "textures/trail0.png"}, {"glow", "textures/trail1.png"}}},
        {"objects",
         {{{"name", "A"}, {"components", {{{"type", "Probe"}, {"fields", fields}}}}},
          {{"name", "B"},
           {"components", {{{"type", "Probe"}}}},
           {"children", {{{"name", "Path"}, {"components", {{{"type", "Spline"}}}}}}}}}}};
    // Otherwise the first A would still be in the scene, and the last check could find it and
    // compare it with itself.
    engine.scene().Clear();
    loader.LoadText(engine.scene(), file.dump(), "again.json", AssetSource());
    // Compared with the full first dump, not the trimmed copy: a new Probe has no particles and no
    // handlers, which is what the first one showed too.
    EXPECT_EQ(Fields(DumpState(engine, registry), "/A", "Probe"), first);
}

TEST_F(StateDumpTest, OutputRoundTripsAsJsonWithNonFiniteNumbersAsText) {
    const auto roots = loader.LoadText(engine.scene(), R"({"objects": [
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe", "fields": {"speed": 0.1}}]}]})",
                                       "finite.json", AssetSource());
    auto* a = roots[0]->GetComponent<Probe>();
    // Set on the live component because JSON has no notation for these values, so no scene file
    // could carry them as numbers.
    a->speed = std::numeric_limits<float>::quiet_NaN();
    a->precise = std::numeric_limits<double>::infinity();
    a->v3.x = -std::numeric_limits<float>::infinity();
    // The quotes and the line break must be escaped in the output and come back unchanged.
    engine.log().Warning("a \"quoted\"\nline");
    engine.time().SetFixedStep(0.1f);
    engine.Step(0.1);

    const Json dump = DumpState(engine, registry);
    const std::string text = dump.dump(2);
    // This also depends on the text forms above: a NaN kept as a number would be written as null,
    // and would not even equal itself.
    EXPECT_EQ(Json::parse(text), dump);

    const Json& fields = Fields(dump, "/A", "Probe");
    EXPECT_EQ(fields.at("speed"), "NaN");
    EXPECT_EQ(fields.at("precise"), "Infinity");
    EXPECT_EQ(fields.at("v3").at(0), "-Infinity");
    // A float prints as the shortest text that reads back to it, not as its double.
    EXPECT_NE(text.find("\"speed\": 0.1,"), std::string::npos);
    // 0.1f widened to double is 0.10000000149011612. The search covers the whole text, so a
    // widened 0.1 anywhere else in the dump is caught as well.
    EXPECT_EQ(text.find("0.10000000149"), std::string::npos);
    EXPECT_EQ(dump.at("log").back().at("text"), "a \"quoted\"\nline");
}

TEST_F(StateDumpTest, ClassWideFieldsOfTheTypesThatHaveThem) {
    // The value is shared by the whole process. It is put back before the expectation runs, so a
    // mismatch cannot carry the 9 into other tests.
    const std::int32_t saved = Probe::classWide();
    Probe::classWide() = 9;
    const Json statics = DumpState(engine, registry).at("statics");
    Probe::classWide() = saved;
    // Compares the whole section, so of the types registered by this fixture no other may appear
    // in it.
    EXPECT_EQ(statics, Json::parse(R"({"Probe": {"classWide": 9}})"));
}

TEST_F(StateDumpTest, EmittersShowTrailColourOverLifetimeModeAndKeys) {
    // One emitter keeps its defaults and the other is nested and has a gradient. Group has no
    // ParticleSystem, which is why two entries are expected for three objects.
    loader.LoadText(engine.scene(), R"({"objects": [
        {"name": "Plain", "components": [{"type": "ParticleSystem"}]},
        {"name": "Group", "children": [{"name": "Sparks", "components": [
            {"type": "ParticleSystem", "fields": {"colorOverLifetime": {"mode": "Gradient",
                "gradient": {"colorKeys": [{"color": [1, 0, 0], "time": 0},
                                           {"color": [0, 0.5, 1], "time": 1}],
                             "alphaKeys": [{"alpha": 1, "time": 0}, {"alpha": 0, "time": 1}]}}}}]}]}
        ]})",
                    "emitters.json", AssetSource());
    const Json emitters = DumpState(engine, registry).at("emitters");
    ASSERT_EQ(emitters.size(), 2u);
    EXPECT_EQ(emitters[0].at("component"), "/Plain#ParticleSystem");
    EXPECT_EQ(emitters[0].at("trailColorOverLifetime").at("mode"), "Color");
    // With no gradient set, the key is still present and holds null.
    EXPECT_EQ(emitters[0].at("trailColorOverLifetime").at("gradient"), nullptr);
    EXPECT_EQ(emitters[1].at("component"), "/Group/Sparks#ParticleSystem");
    // The file gives three channels per colour, and the missing alpha comes out as 1. color and
    // colorMin were not authored and show their default, white.
    EXPECT_EQ(emitters[1].at("trailColorOverLifetime"), Json::parse(R"({
        "mode": "Gradient",
        "color": {"r": 1, "g": 1, "b": 1, "a": 1}, "colorMin": {"r": 1, "g": 1, "b": 1, "a": 1},
        "gradient": {
            "colorKeys": [{"color": {"r": 1, "g": 0, "b": 0, "a": 1}, "time": 0},
                          {"color": {"r": 0, "g": 0.5, "b": 1, "a": 1}, "time": 1}],
            "alphaKeys": [{"alpha": 1, "time": 0}, {"alpha": 0, "time": 1}]},
        "gradientMin": null})"));
}

TEST(StateDumpPreferencesTest, EveryEntryInKeyOrderWithLongTextsCutShort) {
    Engine engine;
    const ComponentRegistry registry;
    // Far above the 200 characters that are kept, so an uncut copy could not go unnoticed.
    const std::string huge(10'000'000, 'x');
    // Given with b before a, so the sorted result below cannot simply be the order of insertion.
    engine.host().SetPreferences(std::make_shared<MemoryPreferenceStore>(PreferenceMap{
        {"b", std::int32_t{-3}},
        {"a", std::string("short")},
        {"c", huge},
        {"d", std::set<std::string>{"one", huge}},
        {"e", 1.5f},
    }));
    const Json dump = DumpState(engine, registry);
    // The first 200 characters, then the full length in bytes. The same cut applies to a text
    // inside a set, as entry d shows.
    const std::string cut = std::string(200, 'x') + "... (10000000 bytes)";
    const Json expected = {
        {"a", {{"kind", "string"}, {"value", "short"}}},
        {"b", {{"kind", "int"}, {"value", -3}}},
        {"c", {{"kind", "string"}, {"value", cut}}},
        {"d", {{"kind", "set"}, {"value", Json::array({"one", cut})}}},
        {"e", {{"kind", "float"}, {"value", 1.5}}},
    };
    EXPECT_EQ(dump.at("preferences"), expected);
}

} // namespace
} // namespace wp::testing
