/*
 * Turns a component's fields into JSON while the component visits them: each overload converts one
 * value and stores it in out_ under the field's name. The file-local helpers and the shared ToJson
 * functions build the nested values, and their floats pass through FloatToJson, so a non-finite
 * one becomes text. Because out_ is an ordered_json, keys stand in the order of the visits, and a
 * name visited twice keeps its first position with the later value. The visitor interface passes
 * non-const references, but nothing here changes a visited value.
 */
#include "content/JsonFieldWriter.h"

#include "content/JsonNumbers.h"
#include "content/ObjectPath.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/event/Event.h"
#include "platform/spline/Spline.h"

namespace wp {

namespace {

using Json = nlohmann::ordered_json;

Json Vec(const glm::vec2& v) {
    return Json::array({FloatToJson(v.x), FloatToJson(v.y)});
}
Json Vec(const glm::vec3& v) {
    return Json::array({FloatToJson(v.x), FloatToJson(v.y), FloatToJson(v.z)});
}
Json Vec(const glm::vec4& v) {
    return Json::array({FloatToJson(v.x), FloatToJson(v.y), FloatToJson(v.z), FloatToJson(v.w)});
}

// An object rather than a bare number, so a reader of the output can tell a shortened list from a
// numeric field.
Json Length(std::size_t n) {
    return Json{{"length", n}};
}

// Lists up to and including kMaxListed entries are written in full: 64 vectors give an array of
// 64, 65 give {"length": 65}. An empty list gives [].
template <class V> Json VecList(const std::vector<V>& list) {
    if (list.size() > JsonFieldWriter::kMaxListed)
        return Length(list.size());
    Json out = Json::array();
    for (const V& v : list)
        out.push_back(Vec(v));
    return out;
}

// Both arms are spelled as Json because the conditional operator needs one common type. An unset
// texture becomes null, not an empty name.
Json TextureName(const TextureRef& t) {
    return t ? Json(t->name) : Json(nullptr);
}

Json ComponentName(const Component* c) {
    return c ? Json(ComponentPath(*c)) : Json(nullptr);
}

} // namespace

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when a mode is added.
const char* GradientModeName(GradientMode mode) {
    switch (mode) {
    case GradientMode::Color:
        return "Color";
    case GradientMode::Gradient:
        return "Gradient";
    case GradientMode::TwoColors:
        return "TwoColors";
    case GradientMode::TwoGradients:
        return "TwoGradients";
    case GradientMode::RandomColor:
        return "RandomColor";
    }
    // Reached only when mode holds none of the enumerators; the output then looks the same as for
    // GradientMode::Color.
    return "Color";
}

Json ColorToJson(const RgbaF& c) {
    return Json{{"r", FloatToJson(c.r)},
                {"g", FloatToJson(c.g)},
                {"b", FloatToJson(c.b)},
                {"a", FloatToJson(c.a)}};
}

// Colour keys and alpha keys are separate lists with their own times, so their lengths may differ.
Json GradientToJson(const Gradient& g) {
    // Made an array up front: a default Json is null, and a gradient without keys would then print
    // null instead of [].
    Json colors = Json::array();
    for (const ColorKey& k : g.colorKeys())
        colors.push_back(Json{{"color", ColorToJson(k.color)}, {"time", FloatToJson(k.time)}});
    Json alphas = Json::array();
    for (const AlphaKey& k : g.alphaKeys())
        alphas.push_back(Json{{"alpha", FloatToJson(k.alpha)}, {"time", FloatToJson(k.time)}});
    return Json{{"colorKeys", std::move(colors)}, {"alphaKeys", std::move(alphas)}};
}

// Both colours are written whatever the mode is, so values the mode does not select still show. A
// gradient is read only when its flag is set and is null otherwise, which keeps "not given" apart
// from a gradient without keys.
Json MinMaxGradientToJson(const ColorSetting& m) {
    return Json{{"mode", GradientModeName(m.mode)},
                {"color", ColorToJson(m.color)},
                {"colorMin", ColorToJson(m.colorMin)},
                {"gradient", m.hasGradient ? GradientToJson(m.gradient) : Json(nullptr)},
                {"gradientMin", m.hasGradientMin ? GradientToJson(m.gradientMin) : Json(nullptr)}};
}

void JsonFieldWriter::Visit(std::string_view name, bool& value) {
    out_[std::string(name)] = value;
}
void JsonFieldWriter::Visit(std::string_view name, std::int32_t& value) {
    out_[std::string(name)] = value;
}
void JsonFieldWriter::Visit(std::string_view name, std::int64_t& value) {
    out_[std::string(name)] = value;
}
void JsonFieldWriter::Visit(std::string_view name, float& value) {
    out_[std::string(name)] = FloatToJson(value);
}
void JsonFieldWriter::Visit(std::string_view name, double& value) {
    out_[std::string(name)] = DoubleToJson(value);
}
void JsonFieldWriter::Visit(std::string_view name, std::string& value) {
    out_[std::string(name)] = value;
}
void JsonFieldWriter::Visit(std::string_view name, glm::vec2& value) {
    out_[std::string(name)] = Vec(value);
}
void JsonFieldWriter::Visit(std::string_view name, glm::vec3& value) {
    out_[std::string(name)] = Vec(value);
}
void JsonFieldWriter::Visit(std::string_view name, glm::vec4& value) {
    out_[std::string(name)] = Vec(value);
}
// Copied by component name into a vec4, which fixes the order with w last; the identity rotation
// comes out as [0, 0, 0, 1].
void JsonFieldWriter::Visit(std::string_view name, glm::quat& value) {
    out_[std::string(name)] = Vec(glm::vec4(value.x, value.y, value.z, value.w));
}
void JsonFieldWriter::Visit(std::string_view name, RgbaF& value) {
    out_[std::string(name)] = ColorToJson(value);
}
void JsonFieldWriter::Visit(std::string_view name, Bounds& value) {
    out_[std::string(name)] = Json{{"center", Vec(value.center)}, {"extents", Vec(value.extents)}};
}
void JsonFieldWriter::Visit(std::string_view name, DateTime& value) {
    out_[std::string(name)] = Json{{"iso", FormatDateTime(value)}, {"ticks", value.ticks}};
}
// The integer ticks carry the stored value; the seconds are derived from them as a double and may
// be rounded for long spans.
void JsonFieldWriter::Visit(std::string_view name, TimeSpan& value) {
    out_[std::string(name)] =
        Json{{"ticks", value.ticks}, {"seconds", DoubleToJson(value.TotalSeconds())}};
}
void JsonFieldWriter::Visit(std::string_view name, Gradient& value) {
    out_[std::string(name)] = GradientToJson(value);
}
void JsonFieldWriter::Visit(std::string_view name, ColorSetting& value) {
    out_[std::string(name)] = MinMaxGradientToJson(value);
}
void JsonFieldWriter::Visit(std::string_view name, Material& value) {
    // An object from the start, so a material without textures prints {} rather than null.
    Json textures = Json::object();
    for (const auto& [property, texture] : value.textures())
        textures[property] = TextureName(texture);
    out_[std::string(name)] =
        Json{{"name", value.name}, {"color", ColorToJson(value.color)}, {"textures", textures}};
}
void JsonFieldWriter::Visit(std::string_view name, TextureRef& value) {
    out_[std::string(name)] = TextureName(value);
}
// Unset entries stay in the list as null, so an index in the output matches the index in the
// component. kMaxListed does not apply here.
void JsonFieldWriter::Visit(std::string_view name, std::vector<TextureRef>& value) {
    Json list = Json::array();
    for (const TextureRef& t : value)
        list.push_back(TextureName(t));
    out_[std::string(name)] = std::move(list);
}
void JsonFieldWriter::Visit(std::string_view name, std::vector<std::string>& value) {
    out_[std::string(name)] = value;
}
void JsonFieldWriter::Visit(std::string_view name, std::vector<glm::vec2>& value) {
    out_[std::string(name)] = VecList(value);
}
void JsonFieldWriter::Visit(std::string_view name, std::vector<glm::vec3>& value) {
    out_[std::string(name)] = VecList(value);
}
void JsonFieldWriter::Visit(std::string_view name, std::vector<glm::vec4>& value) {
    out_[std::string(name)] = VecList(value);
}
// Only the count is written, even for a short or empty list: no particles give {"length": 0}.
void JsonFieldWriter::Visit(std::string_view name, std::vector<Particle>& value) {
    out_[std::string(name)] = Length(value.size());
}
// Control points are written in full at any length; the kMaxListed cut applies only to the lists
// that go through VecList.
void JsonFieldWriter::Visit(std::string_view name, std::vector<BezierPoint>& value) {
    Json list = Json::array();
    for (const BezierPoint& p : value) {
        list.push_back(Json{{"position", Vec(p.position)},
                            {"handleIn", Vec(p.handleIn)},
                            {"handleOut", Vec(p.handleOut)}});
    }
    out_[std::string(name)] = std::move(list);
}
// The pointer is fetched once and tested before ObjectPath, which takes a reference and so cannot
// be given a missing object.
void JsonFieldWriter::Visit(std::string_view name, Ref<SceneObject>& value) {
    const SceneObject* o = value.get();
    out_[std::string(name)] = o ? Json(ObjectPath(*o)) : Json(nullptr);
}
void JsonFieldWriter::Visit(std::string_view name, ComponentSlot& slot) {
    out_[std::string(name)] = ComponentName(slot.get());
}
// Empty slots become null and keep their place, as in the texture list.
void JsonFieldWriter::Visit(std::string_view name, ComponentListSlot& slot) {
    Json list = Json::array();
    for (std::size_t i = 0; i < slot.size(); ++i)
        list.push_back(ComponentName(slot.get(i)));
    out_[std::string(name)] = std::move(list);
}
// The value is used as an index into names, so the names must be listed in the order of the stored
// numbers, starting at 0. With three names, 2 gives the third name, while 3 and -1 are written as
// plain numbers.
void JsonFieldWriter::VisitEnum(std::string_view name, std::int32_t& value,
                                std::initializer_list<std::string_view> names) {
    if (value >= 0 && static_cast<std::size_t>(value) < names.size())
        out_[std::string(name)] = std::string(names.begin()[value]);
    else
        out_[std::string(name)] = value; // not one of the names: show what is stored
}
// Handlers are code and have no JSON form, so only their number is shown.
void JsonFieldWriter::Visit(std::string_view name, Event<>& event) {
    out_[std::string(name)] = Json{{"handlers", event.size()}};
}

} // namespace wp
