// A test component with a field of every kind a scene file can set, an event, two methods
// and a record of its callbacks, so loader and dump tests can see what happened and when.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/event/Event.h"
#include "platform/spline/Spline.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace wp::testing {

enum class ProbeMode { Idle, Busy, Done };

class Probe : public Component {
    WP_COMPONENT(Probe)
public:
    // Every callback of every probe, "<object>.<callback>", in call order.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> list;
        return list;
    }
    static std::int32_t& classWide() {
        static std::int32_t value = 7;
        return value;
    }

    bool flag = false;
    std::int32_t count = 0;
    std::int64_t big = 0;
    float speed = 1.0f;
    double precise = 0.0;
    std::string label;
    glm::vec2 v2{0.0f};
    glm::vec3 v3{0.0f};
    glm::vec4 v4{0.0f};
    glm::quat q{1, 0, 0, 0};
    RgbaF color{1, 1, 1, 1};
    Bounds box{};
    DateTime when{};
    TimeSpan span{};
    Gradient gradient;
    ColorSetting colorSetting;
    Material material;
    TextureRef texture;
    std::vector<TextureRef> textures;
    std::vector<std::string> words;
    std::vector<glm::vec2> board;
    std::vector<glm::vec3> path3;
    std::vector<glm::vec4> data;
    std::vector<Particle> particles;
    std::vector<BezierPoint> points;
    Ref<SceneObject> target;
    Ref<Spline> spline;
    std::vector<Ref<Spline>> splines;
    Ref<Probe> partner;
    ProbeMode mode = ProbeMode::Idle;
    Event<> onPing;
    int pings = 0;
    float speedAtCreate = -1.0f;
    // The partner's speed as this probe's OnCreate saw it: shows whether every component of
    // a file had its fields before the first OnCreate ran.
    float partnerSpeedAtCreate = -1.0f;

    void Ping() { ++pings; }

    void OnCreate() override {
        speedAtCreate = speed;
        if (const Probe* p = partner.get())
            partnerSpeedAtCreate = p->speed;
        calls().push_back(sceneObject().name() + ".OnCreate");
    }
    void OnEnable() override { calls().push_back(sceneObject().name() + ".OnEnable"); }
    void OnDisable() override { calls().push_back(sceneObject().name() + ".OnDisable"); }
    void OnStart() override { calls().push_back(sceneObject().name() + ".OnStart"); }
    void OnDestroy() override { calls().push_back(sceneObject().name() + ".OnDestroy"); }

    void VisitFields(FieldVisitor& v) override {
        v.Visit("flag", flag);
        v.Visit("count", count);
        v.Visit("big", big);
        v.Visit("speed", speed);
        v.Visit("precise", precise);
        v.Visit("label", label);
        v.Visit("v2", v2);
        v.Visit("v3", v3);
        v.Visit("v4", v4);
        v.Visit("q", q);
        v.Visit("color", color);
        v.Visit("box", box);
        v.Visit("when", when);
        v.Visit("span", span);
        v.Visit("gradient", gradient);
        v.Visit("colorSetting", colorSetting);
        v.Visit("material", material);
        v.Visit("texture", texture);
        v.Visit("textures", textures);
        v.Visit("words", words);
        v.Visit("board", board);
        v.Visit("path3", path3);
        v.Visit("data", data);
        v.Visit("particles", particles);
        v.Visit("points", points);
        v.Visit("target", target);
        VisitRef(v, "spline", spline);
        VisitRefs(v, "splines", splines);
        VisitRef(v, "partner", partner);
        VisitEnum(v, "mode", mode, {"Idle", "Busy", "Done"});
        v.Visit("onPing", onPing);
        v.Method("Ping", [this] { Ping(); });
        v.Method("Fail", [] { throw std::runtime_error("probe failure"); });
    }
};

// Registers Probe with its class-wide field, as a wallpaper folder registers its types.
inline void RegisterProbe(ComponentRegistry& registry) {
    registry.Register<Probe>([](FieldVisitor& v) { v.Visit("classWide", Probe::classWide()); });
}

} // namespace wp::testing
