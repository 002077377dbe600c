/*
 * Turns raw JSON values into typed engine values, and reports a bad one by the path that leads to
 * it. Callers step down with operator/, which builds a new place and leaves the old one unchanged,
 * so one parent place can serve all its children. The converters stack up: vectors and colours
 * check their shape, then hand each element to Float at the element's own place, and Float goes
 * through Double. Failures end in Fail, which throws, so code after a check can rely on it having
 * passed.
 */
#include "content/ScenePlace.h"

#include "content/SceneError.h"

#include <cmath>
#include <limits>

namespace wp {

namespace {

// JSON pointer escaping: "~" as "~0", "/" as "~1".
std::string EscapeKey(std::string_view key) {
    // One pass over the input keeps the "~" of an inserted escape from being escaped again:
    // "a/b~c" becomes "a~1b~0c".
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string JoinNames(std::initializer_list<std::string_view> names) {
    std::string out;
    for (std::string_view n : names) {
        if (!out.empty())
            out += ", ";
        out += n;
    }
    return out;
}

} // namespace

// The three number kinds share one name, so a message about a number of the wrong sort prints its
// value instead.
std::string JsonKind(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return "a number";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    default:
        return "an unknown value";
    }
}

ScenePlace ScenePlace::operator/(std::string_view key) const {
    return {file_, pointer_ + "/" + EscapeKey(key)};
}

ScenePlace ScenePlace::operator/(std::size_t index) const {
    return {file_, pointer_ + "/" + std::to_string(index)};
}

void ScenePlace::Fail(const std::string& reason) const {
    // An empty pointer is the document root, which would leave a blank in the message.
    throw SceneError(file_, pointer_.empty() ? "(top level)" : pointer_, reason);
}

void ScenePlace::RequireObject(const nlohmann::json& j,
                               std::initializer_list<std::string_view> allowed) const {
    if (!j.is_object())
        Fail("expected an object, got " + JsonKind(j));
    // An empty list means that any key is accepted, not that none is.
    if (allowed.size() == 0)
        return;
    for (const auto& [key, value] : j.items()) {
        bool known = false;
        for (std::string_view a : allowed)
            known = known || key == a;
        // The error is placed at the unknown key itself rather than at the object holding it.
        if (!known)
            (*this / key)
                .Fail("unknown key " + Quote(key) + " (known: " + JoinNames(allowed) + ")");
    }
}

void ScenePlace::RequireArray(const nlohmann::json& j) const {
    if (!j.is_array())
        Fail("expected an array, got " + JsonKind(j));
}

void ScenePlace::RequireArray(const nlohmann::json& j, std::size_t n, const char* what) const {
    if (!j.is_array() || j.size() != n)
        Fail(std::string("expected ") + what + ", got " +
             (j.is_array() ? "an array of " + std::to_string(j.size()) : JsonKind(j)));
}

bool ScenePlace::Bool(const nlohmann::json& j) const {
    if (!j.is_boolean())
        Fail("expected true or false, got " + JsonKind(j));
    return j.get<bool>();
}

std::int64_t ScenePlace::Int64(const nlohmann::json& j) const {
    // This test comes first because is_number_integer is also true for unsigned values, and the
    // parser stores non-negative whole numbers as unsigned. 9223372036854775808 is one past the
    // signed maximum, so it is refused here instead of wrapping to a negative number.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            Fail("whole number " + j.dump() + " is out of range");
        return static_cast<std::int64_t>(u);
    }
    if (j.is_number_integer())
        return j.get<std::int64_t>();
    // What is left among numbers is floating point, so 3.0 is refused even though its value is
    // whole.
    if (j.is_number())
        Fail("expected a whole number, got " + j.dump());
    Fail("expected a whole number, got " + JsonKind(j));
}

std::int32_t ScenePlace::Int32(const nlohmann::json& j) const {
    // Reading at 64 bits first lets the range be tested before narrowing: 2147483648 arrives
    // intact and is refused.
    const std::int64_t v = Int64(j);
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        Fail("whole number " + j.dump() + " is out of the 32-bit range");
    return static_cast<std::int32_t>(v);
}

double ScenePlace::Double(const nlohmann::json& j) const {
    if (!j.is_number())
        Fail("expected a number, got " + JsonKind(j));
    // Whole numbers are accepted too and converted; beyond 2^53 they may be rounded.
    return j.get<double>();
}

float ScenePlace::Float(const nlohmann::json& j) const {
    const double d = Double(j);
    // Compared as a double, because narrowing an out-of-range value is undefined: 1e39 is refused
    // here. The negated form also rejects NaN, for which every ordered comparison is false.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
        Fail("number " + j.dump() + " is out of the float range");
    return static_cast<float>(d);
}

std::string ScenePlace::String(const nlohmann::json& j) const {
    if (!j.is_string())
        Fail("expected a string, got " + JsonKind(j));
    return j.get<std::string>();
}

glm::vec2 ScenePlace::Vec2(const nlohmann::json& j) const {
    // The length must be checked before indexing, since operator[] on a const array does no bounds
    // check. A bad second element of "/size" is then reported at "/size/1".
    RequireArray(j, 2, "an array of 2 numbers");
    return {(*this / 0).Float(j[0]), (*this / 1).Float(j[1])};
}

glm::vec3 ScenePlace::Vec3(const nlohmann::json& j) const {
    RequireArray(j, 3, "an array of 3 numbers");
    return {(*this / 0).Float(j[0]), (*this / 1).Float(j[1]), (*this / 2).Float(j[2])};
}

glm::vec4 ScenePlace::Vec4(const nlohmann::json& j) const {
    RequireArray(j, 4, "an array of 4 numbers");
    return {(*this / 0).Float(j[0]), (*this / 1).Float(j[1]), (*this / 2).Float(j[2]),
            (*this / 3).Float(j[3])};
}

glm::quat ScenePlace::Quat(const nlohmann::json& j) const {
    // Vec4 checks the length again; this earlier check is there so that the message speaks of a
    // quaternion.
    RequireArray(j, 4, "a quaternion [x, y, z, w]");
    const glm::vec4 v = Vec4(j);
    // This glm constructor takes w first, while the file has it last: [0, 0, 0, 1] becomes quat(1,
    // 0, 0, 0), the identity.
    return glm::quat(v.w, v.x, v.y, v.z);
}

RgbaF ScenePlace::Color(const nlohmann::json& j) const {
    if (j.is_object()) {
        RequireObject(j, {"r", "g", "b", "a"});
        // Required keys are confirmed before they are read, because operator[] on a const object
        // must not be given a missing key. Components are not clamped to 0..1.
        for (const char* c : {"r", "g", "b"}) {
            if (!j.contains(c))
                Fail(std::string("colour without \"") + c + "\"");
        }
        return {(*this / "r").Float(j["r"]), (*this / "g").Float(j["g"]),
                (*this / "b").Float(j["b"]), j.contains("a") ? (*this / "a").Float(j["a"]) : 1.0f};
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        Fail("expected a colour [r, g, b, a] or {\"r\", \"g\", \"b\", \"a\"}, got " +
             (j.is_array() ? "an array of " + std::to_string(j.size()) : JsonKind(j)));
    return {(*this / 0).Float(j[0]), (*this / 1).Float(j[1]), (*this / 2).Float(j[2]),
            j.size() == 4 ? (*this / 3).Float(j[3]) : 1.0f};
}

std::int32_t ScenePlace::Enum(const nlohmann::json& j,
                              std::initializer_list<std::string_view> names) const {
    // The match is exact, including case, and the result is the position in names, so the order of
    // that list must agree with the values the caller gives the indices.
    if (!j.is_string())
        Fail("expected one of " + JoinNames(names) + ", got " + JsonKind(j));
    const auto& text = j.get_ref<const std::string&>();
    std::int32_t i = 0;
    for (std::string_view n : names) {
        if (n == text)
            return i;
        ++i;
    }
    Fail(Quote(text) + " is not one of " + JoinNames(names));
}

std::string JsonOverflowNumber(const nlohmann::json::out_of_range& e) {
    const std::string what = e.what();
    const auto open = what.find('\'');
    // When there is no opening quote, close becomes npos as well, so the single test below covers
    // both missing quotes. For '1e400' the quotes are six apart and the five characters between
    // them are returned.
    const auto close = open == std::string::npos ? open : what.find('\'', open + 1);
    return close == std::string::npos ? "" : what.substr(open + 1, close - open - 1);
}

std::string JsonOverflowReason(const nlohmann::json::out_of_range& e) {
    const std::string number = JsonOverflowNumber(e);
    // Without a quoted number the library's own message is passed on, so the reason is not lost.
    return number.empty() ? std::string(e.what())
                          : "the number " + number + " is too large for a double";
}

} // namespace wp
