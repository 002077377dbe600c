// Writes every visited field of a component (or the class-wide fields of a type) into a
// JSON object under its own name, in the forms the scene loader reads back: vectors as
// arrays, quaternions as [x, y, z, w], colours as {r, g, b, a}, references as object paths
// or "<path>#<Type>" (null when dead), textures by name, enums by name. Big run-time arrays
// (live particles, per-particle lists longer than kMaxListed) show only their length.
#pragma once

#include "platform/engine/FieldVisitor.h"

#include <nlohmann/json.hpp>

namespace wp {

class JsonFieldWriter final : public FieldVisitor {
public:
    static constexpr std::size_t kMaxListed = 64;

    explicit JsonFieldWriter(nlohmann::ordered_json& out) : out_(out) {}

    void Visit(std::string_view name, bool& value) override;
    void Visit(std::string_view name, std::int32_t& value) override;
    void Visit(std::string_view name, std::int64_t& value) override;
    void Visit(std::string_view name, float& value) override;
    void Visit(std::string_view name, double& value) override;
    void Visit(std::string_view name, std::string& value) override;
    void Visit(std::string_view name, glm::vec2& value) override;
    void Visit(std::string_view name, glm::vec3& value) override;
    void Visit(std::string_view name, glm::vec4& value) override;
    void Visit(std::string_view name, glm::quat& value) override;
    void Visit(std::string_view name, RgbaF& value) override;
    void Visit(std::string_view name, Bounds& value) override;
    void Visit(std::string_view name, DateTime& value) override;
    void Visit(std::string_view name, TimeSpan& value) override;
    void Visit(std::string_view name, Gradient& value) override;
    void Visit(std::string_view name, ColorSetting& value) override;
    void Visit(std::string_view name, Material& value) override;
    void Visit(std::string_view name, TextureRef& value) override;
    void Visit(std::string_view name, std::vector<TextureRef>& value) override;
    void Visit(std::string_view name, std::vector<std::string>& value) override;
    void Visit(std::string_view name, std::vector<glm::vec2>& value) override;
    void Visit(std::string_view name, std::vector<glm::vec3>& value) override;
    void Visit(std::string_view name, std::vector<glm::vec4>& value) override;
    void Visit(std::string_view name, std::vector<Particle>& value) override;
    void Visit(std::string_view name, std::vector<BezierPoint>& value) override;
    void Visit(std::string_view name, Ref<SceneObject>& value) override;
    void Visit(std::string_view name, ComponentSlot& slot) override;
    void Visit(std::string_view name, ComponentListSlot& slot) override;
    void VisitEnum(std::string_view name, std::int32_t& value,
                   std::initializer_list<std::string_view> names) override;
    void Visit(std::string_view name, Event<>& event) override;

private:
    nlohmann::ordered_json& out_;
};

// The JSON forms of single values, shared with the state dump.
nlohmann::ordered_json ColorToJson(const RgbaF& c);
nlohmann::ordered_json GradientToJson(const Gradient& g);
nlohmann::ordered_json MinMaxGradientToJson(const ColorSetting& m);
const char* GradientModeName(GradientMode mode);

} // namespace wp
