// Sets a component's fields from the "fields" object of a scene file: every visited field
// whose name is a key there is converted and assigned; a key that no visited field has is
// an error. Every error is a SceneError naming the file, the JSON pointer and the reason.
#pragma once

#include "content/SceneBudget.h"
#include "content/SceneReferences.h"
#include "platform/engine/FieldVisitor.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class JsonFieldReader final : public FieldVisitor {
public:
    // fields must be a JSON object; pointer is its place in the file. Every list is held
    // to SceneBudget's bounds; spline points also count against budget, when given, which
    // holds the account of the whole scene.
    JsonFieldReader(const nlohmann::json& fields, std::string file, std::string pointer,
                    const SceneReferences& references, SceneBudget* budget = nullptr);

    // After VisitFields: throws for a key that no visited field had.
    void CheckAllUsed(std::string_view typeName) const;
    // The loop flag of a spline file read for "points" when "loop" itself was not given;
    // the loader hands it to the component's "loop" field.
    std::optional<bool> sourceLoop() const { return sourceLoop_; }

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
    // The authored value of a visited field, or null when the file does not give it.
    const nlohmann::json* Take(std::string_view name);
    std::string PointerTo(std::string_view name) const;
    Component* ResolveComponent(const nlohmann::json& value, const std::string& pointer,
                                std::string_view slotType,
                                const std::function<bool(Component*)>& accepts) const;

    const nlohmann::json& fields_;
    std::string file_;
    std::string pointer_;
    const SceneReferences& references_;
    SceneBudget* budget_;
    std::vector<std::string> visited_;
    std::set<std::string, std::less<>> used_;
    std::optional<bool> sourceLoop_;
};

} // namespace wp
