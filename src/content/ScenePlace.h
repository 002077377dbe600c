// A place in a scene file (the file and a JSON pointer) and the checked conversions of the
// JSON value found there: each returns the value or throws SceneError naming the place.
#pragma once

#include "platform/engine/Color.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wp {

class ScenePlace {
public:
    ScenePlace(std::string file, std::string pointer)
        : file_(std::move(file)), pointer_(std::move(pointer)) {}

    ScenePlace operator/(std::string_view key) const;
    ScenePlace operator/(std::size_t index) const;
    const std::string& file() const { return file_; }
    const std::string& pointer() const { return pointer_; }

    [[noreturn]] void Fail(const std::string& reason) const;

    // Shape checks: an object (whose keys must all be among allowed, when given), an array.
    void RequireObject(const nlohmann::json& j,
                       std::initializer_list<std::string_view> allowed = {}) const;
    void RequireArray(const nlohmann::json& j) const;
    // The array, which must have exactly n elements.
    void RequireArray(const nlohmann::json& j, std::size_t n, const char* what) const;

    bool Bool(const nlohmann::json& j) const;
    std::int32_t Int32(const nlohmann::json& j) const;
    std::int64_t Int64(const nlohmann::json& j) const;
    float Float(const nlohmann::json& j) const;
    double Double(const nlohmann::json& j) const;
    std::string String(const nlohmann::json& j) const;
    glm::vec2 Vec2(const nlohmann::json& j) const;
    glm::vec3 Vec3(const nlohmann::json& j) const;
    glm::vec4 Vec4(const nlohmann::json& j) const;
    // [x, y, z, w], as written; not normalised.
    glm::quat Quat(const nlohmann::json& j) const;
    // [r, g, b], [r, g, b, a] or {"r", "g", "b", "a"}; alpha 1 when left out.
    RgbaF Color(const nlohmann::json& j) const;
    // One of names, by its text; returns its index.
    std::int32_t Enum(const nlohmann::json& j, std::initializer_list<std::string_view> names) const;

private:
    std::string file_;
    std::string pointer_;
};

// "a string", "an array", ...: the kind of a JSON value for messages.
std::string JsonKind(const nlohmann::json& j);

// A number too large for a double stops the JSON parser with out_of_range, which says
// "number overflow parsing '1e400'": the number's text ("1e400"), or "" when the message
// has none, and the reason to report.
std::string JsonOverflowNumber(const nlohmann::json::out_of_range& e);
std::string JsonOverflowReason(const nlohmann::json::out_of_range& e);

} // namespace wp
