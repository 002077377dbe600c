/*
 * Turns a running engine into one JSON value. DumpState fills an insertion-ordered object section
 * by section, so the order of its assignments is the order of the keys in the output, and the
 * helpers before it each convert one piece of the engine. Walks over the scene skip objects that
 * are no longer alive, and references to objects and components are written as paths rather than
 * nested. Component fields and class-wide fields both arrive through a JsonFieldWriter that is
 * handed to the visited type. Nothing is kept between calls.
 */
#include "content/StateDump.h"

#include "content/JsonFieldWriter.h"
#include "content/JsonNumbers.h"
#include "content/ObjectPath.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/WallpaperHost.h"

#include <cstdint>
#include <type_traits>

namespace wp {

namespace {

using Json = nlohmann::ordered_json;

Json Vec3(const glm::vec3& v) {
    return Json::array({FloatToJson(v.x), FloatToJson(v.y), FloatToJson(v.z)});
}
// The order is x, y, z, w, while glm's quat constructor takes w first by default, so code that
// reads this back must not pass the four numbers straight through.
Json Quat(const glm::quat& q) {
    return Json::array({FloatToJson(q.x), FloatToJson(q.y), FloatToJson(q.z), FloatToJson(q.w)});
}

Json TimeJson(const Time& t) {
    return Json{{"mode", t.mode() == TimeMode::FixedStep ? "FixedStep" : "Real"},
                {"fixedStep", FloatToJson(t.fixedStep())},
                {"frameTime", FloatToJson(t.time())},
                {"deltaTime", FloatToJson(t.deltaTime())},
                {"unscaledDeltaTime", FloatToJson(t.unscaledDeltaTime())},
                {"smoothDeltaTime", FloatToJson(t.smoothDeltaTime())},
                {"timeScale", FloatToJson(t.timeScale())},
                {"realtimeSinceStartup", DoubleToJson(t.realtimeSinceStartupAsDouble())}};
}

// Stored texts longer than this are dumped as their start and length: a bug report stays
// readable whatever a file holds.
constexpr std::size_t kDumpTextBytes = 200;

// Converts whichever alternative the variant holds and records its kind beside it, since a set,
// for example, turns into a plain array and its type would otherwise be lost.
Json PreferenceJson(const PreferenceValue& value) {
    Json v = std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            // The branch is picked at compile time for each alternative, so a branch has to
            // compile only for its own type.
            if constexpr (std::is_same_v<T, float>) {
                return FloatToJson(x);
            } else if constexpr (std::is_same_v<T, std::set<std::string>>) {
                Json members = Json::array();
                // std::set iterates in sorted order, so equal sets dump alike. The text limit
                // applies to each member, not to the array as a whole.
                for (const std::string& member : x)
                    members.push_back(PreferenceTextPreview(member, kDumpTextBytes));
                return members;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return PreferenceTextPreview(x, kDumpTextBytes);
            } else {
                return Json(x);
            }
        },
        value);
    return Json{{"kind", PreferenceKindName(value)}, {"value", std::move(v)}};
}

Json ComponentJson(Component& c) {
    // The writer fills this object in place, so it must outlive the writer and may be moved out
    // only after VisitFields has returned.
    Json fields = Json::object();
    JsonFieldWriter writer(fields);
    c.VisitFields(writer);
    return Json{{"type", std::string(c.typeName())},
                {"enabled", c.enabled()},
                {"fields", std::move(fields)}};
}

Json ObjectJson(SceneObject& o) {
    Json children = Json::array();
    // Children appear only as paths, because each living object has its own entry in the objects
    // list. A child that is destroyed but still linked to its parent is left out.
    for (const SceneObject* child : o.children()) {
        if (child->isAlive())
            children.push_back(ObjectPath(*child));
    }
    Json components = Json::array();
    for (const auto& c : o.components()) {
        if (c->isAlive())
            components.push_back(ComponentJson(*c));
    }
    // Local and world transforms are both written. The Euler angles are computed from the
    // quaternion, so they can differ from the angles that were set while meaning the same
    // rotation.
    return Json{{"path", ObjectPath(o)},
                {"active", o.activeSelf()},
                {"activeInHierarchy", o.activeInHierarchy()},
                {"persistent", o.persistent()},
                {"localPosition", Vec3(o.localPosition())},
                {"localRotation", Quat(o.localRotation())},
                {"localEulerAngles", Vec3(ToEulerDegrees(o.localRotation()))},
                {"localScale", Vec3(o.localScale())},
                {"position", Vec3(o.position())},
                {"rotation", Quat(o.rotation())},
                {"children", std::move(children)},
                {"components", std::move(components)}};
}

// The first active and enabled camera, as Camera::main finds it, but in this engine.
Json MainCameraJson(const Scene& scene) {
    // Scene order decides: with two usable cameras the first one met is reported and the walk
    // stops.
    for (const auto& o : scene.objects()) {
        if (!o->isAlive())
            continue;
        for (const auto& c : o->components()) {
            auto* camera = dynamic_cast<Camera*>(c.get());
            if (camera && camera->isActiveAndEnabled()) {
                return Json{{"component", ComponentPath(*camera)},
                            {"orthographicSize", FloatToJson(camera->orthographicSize)},
                            {"backgroundColor", ColorToJson(camera->backgroundColor)}};
            }
        }
    }
    // Without a usable camera the value is JSON null, so the camera key is present either way.
    return nullptr;
}

Json EmittersJson(const Scene& scene) {
    Json out = Json::array();
    for (const auto& o : scene.objects()) {
        if (!o->isAlive())
            continue;
        for (const auto& c : o->components()) {
            // Only the alive flags are tested, so stopped emitters and those on inactive objects
            // stay in the list.
            auto* ps = dynamic_cast<ParticleSystem*>(c.get());
            if (!ps || !ps->isAlive())
                continue;
            out.push_back(Json{
                {"component", ComponentPath(*ps)},
                {"particleCount", ps->particleCount()},
                {"isPlaying", ps->isPlaying()},
                {"isEmitting", ps->isEmitting()},
                {"simulationSpeed", FloatToJson(ps->main.simulationSpeed)},
                {"maxParticles", ps->main.maxParticles},
                {"trailColorOverLifetime", MinMaxGradientToJson(ps->trails.colorOverLifetime)}});
        }
    }
    return out;
}

Json ScheduledJson(const Scheduler& scheduler) {
    Json out = Json::array();
    for (const Scheduler::Entry& e : scheduler.entries()) {
        // Targets are held weakly. The lock fails once the component is freed, and a component can
        // also be locked although it is already destroyed; both give a null target while the entry
        // itself is kept.
        const auto target = e.target.lock();
        // A negative interval is written as null; 0 or more stays a number of seconds.
        out.push_back(Json{
            {"target", target && target->isAlive() ? Json(ComponentPath(*target)) : Json(nullptr)},
            {"method", e.method},
            {"due", DoubleToJson(e.dueSeconds)},
            {"interval", e.intervalSeconds < 0 ? Json(nullptr) : DoubleToJson(e.intervalSeconds)}});
    }
    return out;
}

} // namespace

nlohmann::ordered_json DumpState(Engine& engine, const ComponentRegistry& registry) {
    Json dump;
    dump["frameCount"] = engine.frameCount();
    dump["time"] = TimeJson(engine.time());
    // Read once so that the text and the tick count describe the same instant.
    const DateTime now = engine.time().Now();
    dump["wallClock"] = Json{{"iso", FormatDateTime(now)}, {"ticks", now.ticks}};
    dump["targetFrameRate"] = engine.targetFrameRate();

    const Input& input = engine.input();
    dump["gyroscope"] = Json{{"available", input.gyroscopeAvailable()},
                             {"enabled", input.gyro().enabled},
                             {"rotationRateUnbiased", Vec3(input.gyro().rotationRateUnbiased)}};
    dump["acceleration"] = Vec3(input.acceleration());
    const Screen& screen = engine.screen();
    dump["screen"] = Json{{"width", screen.width},
                          {"height", screen.height},
                          {"orientation", DeviceOrientationName(screen.orientation)}};
    dump["camera"] = MainCameraJson(engine.scene());

    Json objects = Json::array();
    for (const auto& o : engine.scene().objects()) {
        if (o->isAlive())
            objects.push_back(ObjectJson(*o));
    }
    dump["objects"] = std::move(objects);

    Json statics = Json::object();
    for (const std::string& type : registry.names()) {
        Json fields = Json::object();
        JsonFieldWriter writer(fields);
        // A type gets a key only when VisitStatics returns true.
        if (registry.VisitStatics(type, writer))
            statics[type] = std::move(fields);
    }
    dump["statics"] = std::move(statics);
    // Held in a local first, because the total computed from it goes into the dump ahead of the
    // list.
    Json emitters = EmittersJson(engine.scene());
    std::int64_t liveParticles = 0;
    // Summed from the entries just built, so the total agrees with the listed counts: emitters
    // with 40 and 2 particles give 42, and no emitters give 0.
    for (const Json& e : emitters)
        liveParticles += e["particleCount"].get<std::int64_t>();
    dump["liveParticleCount"] = liveParticles;
    dump["emitters"] = std::move(emitters);

    WallpaperHost& host = engine.host();
    // Appended to the object's entries directly: the snapshot's keys are unique and sorted,
    // and a lookup per key in the insertion-ordered object would make the dump quadratic.
    Json preferences = Json::object();
    auto& entries = preferences.get_ref<Json::object_t&>();
    const PreferenceMap snapshot = host.preferences().Snapshot();
    entries.reserve(snapshot.size());
    // Container is the vector base of nlohmann's ordered_map. Its emplace_back skips the duplicate
    // check that the map's own emplace makes, so key uniqueness rests on the snapshot alone.
    for (const auto& [key, value] : snapshot)
        entries.Container::emplace_back(key, PreferenceJson(value));
    dump["preferences"] = std::move(preferences);
    dump["host"] = Json{{"preview", host.isPreview()}, {"visible", host.isVisible()}};
    dump["settingsRequests"] = host.settingsRequests();
    dump["scheduled"] = ScheduledJson(engine.scheduler());

    Json labels = Json::array();
    for (const LabelRequest& l : engine.gui().labels()) {
        labels.push_back(
            Json{{"text", l.text},
                 {"rect", Json::array({FloatToJson(l.rect.x), FloatToJson(l.rect.y),
                                       FloatToJson(l.rect.width), FloatToJson(l.rect.height)})}});
    }
    dump["labels"] = std::move(labels);

    Json log = Json::array();
    // Lines of every level are written here, Info included.
    for (const LogLine& line : engine.log().lines())
        log.push_back(Json{{"level", LogLevelName(line.level)}, {"text", line.text}});
    dump["log"] = std::move(log);
    return dump;
}

} // namespace wp
