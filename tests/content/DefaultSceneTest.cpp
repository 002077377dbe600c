// The default scene embedded in the program loads with the full registry, builds what its
// file describes, and runs and dumps without an error.
#include "content/AllComponents.h"
#include "content/AssetBundle.h"
#include "content/SceneLoader.h"
#include "content/StateDump.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace wp::testing {
namespace {

using Json = nlohmann::ordered_json;

// Loads the embedded default scene with all components registered and holds the result against the
// JSON it was built from. ExpectBuiltAsPlanned walks the objects and the file in step; then 90
// frames run and the state is dumped. CollectIds turns the ids in the file into object path and
// component type, which is how the event of each binding is found again in the dump. Errors picks
// the error lines from the engine's log, and that list must be empty both after loading and after
// the run.
std::vector<std::string> Errors(Engine& engine) {
    std::vector<std::string> out;
    for (const LogLine& line : engine.log().lines()) {
        if (line.level == LogLevel::Error)
            out.push_back(line.text);
    }
    return out;
}

// The object matches its plan in the file: name, components in order (a component may add
// more of its own after them), children.
void ExpectBuiltAsPlanned(const SceneObject& object, const Json& plan) {
    SCOPED_TRACE(plan.at("name").get<std::string>());
    EXPECT_EQ(object.name(), plan.at("name"));
    const Json components = plan.value("components", Json::array());
    // Only a lower bound, since components may add others, but it has to be an ASSERT because the
    // loop below indexes by the plan's count. It leaves just this call, so the object's siblings
    // are still checked.
    ASSERT_GE(object.components().size(), components.size());
    for (std::size_t i = 0; i < components.size(); ++i)
        EXPECT_EQ(object.components()[i]->typeName(), components[i].at("type"));
    const Json children = plan.value("children", Json::array());
    ASSERT_EQ(object.children().size(), children.size());
    for (std::size_t i = 0; i < children.size(); ++i)
        ExpectBuiltAsPlanned(*object.children()[i], children[i]);
}

// Paths are built from the names, so a child B of a root A becomes "/A/B", and they must have the
// same form as "path" in the dump. If an id occurs twice, the later component replaces the earlier
// one.
void CollectIds(const Json& plan, const std::string& parent,
                std::map<std::string, std::pair<std::string, std::string>>& ids) {
    const std::string path = parent + "/" + plan.at("name").get<std::string>();
    for (const Json& c : plan.value("components", Json::array())) {
        if (c.contains("id"))
            ids[c.at("id")] = {path, c.at("type")};
    }
    for (const Json& child : plan.value("children", Json::array()))
        CollectIds(child, path, ids);
}

TEST(DefaultSceneTest, LoadsWithEveryComponentRunsAndDumps) {
    Engine engine;
    engine.time().SetFixedStep(1.0f / 30.0f);
    engine.screen().width = 1080;
    engine.screen().height = 1920;
    ComponentRegistry registry;
    RegisterAllComponents(registry);
    const SceneLoader loader(registry);

    const auto roots = loader.LoadEmbedded(engine.scene(), SceneLoader::kDefaultScene);
    const auto bytes = FindAsset(SceneLoader::kDefaultScene);
    const Json file = Json::parse(bytes->begin(), bytes->end());
    ASSERT_EQ(roots.size(), file.at("objects").size());
    for (std::size_t i = 0; i < roots.size(); ++i)
        ExpectBuiltAsPlanned(*roots[i], file.at("objects")[i]);
    EXPECT_EQ(Errors(engine), std::vector<std::string>{});

    // At 30 frames a second this is three seconds of running time.
    for (int frame = 0; frame < 90; ++frame)
        engine.Step(1.0 / 30);
    EXPECT_EQ(Errors(engine), std::vector<std::string>{});

    // The event of every binding in the file has a handler.
    const Json dump = DumpState(engine, registry);
    // The dump must survive being written as text and read back. A NaN would not, since the JSON
    // library writes it as null.
    EXPECT_EQ(Json::parse(dump.dump()), dump);
    std::map<std::string, std::pair<std::string, std::string>> ids; // id -> path, type
    for (const Json& o : file.at("objects"))
        CollectIds(o, "", ids);
    const Json bindings = file.value("bindings", Json::array());
    // Without this check, a file with no bindings would pass the loop below without testing
    // anything.
    EXPECT_FALSE(bindings.empty());
    for (const Json& b : bindings) {
        // An id that no component carries makes at() throw, which fails the test.
        const auto& [path, type] = ids.at(b.at("event").at("ref"));
        SCOPED_TRACE(path + "#" + type);
        // Points into dump, which therefore has to stay unchanged while the pointer is used. If
        // several components share path and type, the last one is taken.
        const Json* fields = nullptr;
        for (const Json& o : dump.at("objects")) {
            for (const Json& c : o.at("components")) {
                if (o.at("path") == path && c.at("type") == type)
                    fields = &c.at("fields");
            }
        }
        ASSERT_TRUE(fields);
        EXPECT_GE(fields->at(b.at("event").at("event")).at("handlers"), 1);
    }

    // The emitter's trail colour in the dump is the one the start-up installed.
    const auto* emitter = engine.scene().FindFirstOfType<ParticleSystem>();
    // The first emitter found in the scene is compared with entry 0 of the dump, so both have to
    // put the same emitter first.
    ASSERT_TRUE(emitter);
    ASSERT_FALSE(dump.at("emitters").empty());
    const Json& trail = dump.at("emitters")[0].at("trailColorOverLifetime");
    EXPECT_EQ(trail.at("mode"), "Gradient");
    const auto& keys = emitter->trails.colorOverLifetime.gradient.colorKeys();
    const Json& dumped = trail.at("gradient").at("colorKeys");
    ASSERT_EQ(dumped.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_FLOAT_EQ(dumped[i].at("time").get<float>(), keys[i].time);
        EXPECT_FLOAT_EQ(dumped[i].at("color").at("r").get<float>(), keys[i].color.r);
        EXPECT_FLOAT_EQ(dumped[i].at("color").at("g").get<float>(), keys[i].color.g);
        EXPECT_FLOAT_EQ(dumped[i].at("color").at("b").get<float>(), keys[i].color.b);
    }
}

} // namespace
} // namespace wp::testing
