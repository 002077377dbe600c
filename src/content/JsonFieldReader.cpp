/*
 * Fills a component's fields from one JSON object, one Visit call per field. Each visit looks its
 * name up through Take, which notes the name as known and, if the key is there, as used; an absent
 * key leaves the value as it was. CheckAllUsed then refuses keys that no visit took, so it must
 * come after the visits. ScenePlace carries the file and JSON pointer for error messages, and
 * references_ finds textures, assets, objects and components, whose lookup errors are reported
 * again at the field that named them.
 */
#include "content/JsonFieldReader.h"

#include "content/SceneError.h"
#include "content/ScenePlace.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/event/Event.h"
#include "platform/spline/Spline.h"

#include <cmath>
#include <stdexcept>

namespace wp {

namespace {

using nlohmann::json;

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Either key list may be left out and is then passed on empty, but a key that is given needs both
// its value and its time.
Gradient ReadGradient(const json& j, const ScenePlace& at) {
    at.RequireObject(j, {"colorKeys", "alphaKeys"});
    std::vector<ColorKey> colors;
    std::vector<AlphaKey> alphas;
    if (j.contains("colorKeys")) {
        const ScenePlace keysAt = at / "colorKeys";
        keysAt.RequireArray(j["colorKeys"]);
        for (std::size_t i = 0; i < j["colorKeys"].size(); ++i) {
            const json& k = j["colorKeys"][i];
            const ScenePlace keyAt = keysAt / i;
            keyAt.RequireObject(k, {"color", "time"});
            if (!k.contains("color") || !k.contains("time"))
                keyAt.Fail("a colour key needs \"color\" and \"time\"");
            colors.push_back(
                {(keyAt / "color").Color(k["color"]), (keyAt / "time").Float(k["time"])});
        }
    }
    if (j.contains("alphaKeys")) {
        const ScenePlace keysAt = at / "alphaKeys";
        keysAt.RequireArray(j["alphaKeys"]);
        for (std::size_t i = 0; i < j["alphaKeys"].size(); ++i) {
            const json& k = j["alphaKeys"][i];
            const ScenePlace keyAt = keysAt / i;
            keyAt.RequireObject(k, {"alpha", "time"});
            if (!k.contains("alpha") || !k.contains("time"))
                keyAt.Fail("an alpha key needs \"alpha\" and \"time\"");
            alphas.push_back(
                {(keyAt / "alpha").Float(k["alpha"]), (keyAt / "time").Float(k["time"])});
        }
    }
    // SetKeys judges the two lists together, so its complaint is placed at the gradient as a whole
    // and not at a single key.
    Gradient g;
    try {
        g.SetKeys(colors, alphas);
    } catch (const std::invalid_argument& e) {
        at.Fail(e.what());
    }
    return g;
}

// Reads points for both an inline array and a spline file. Only "position" is required; a handle
// left out keeps the default of BezierPoint.
std::vector<BezierPoint> ReadPoints(const json& j, const ScenePlace& at, SceneBudget* budget) {
    at.RequireArray(j);
    // Counted before the reserve, so a list over the budget can be refused before memory is taken
    // for it. With no shared budget a fresh one is used, which counts this list alone.
    if (budget)
        budget->CountSplinePoints(j.size(), at);
    else
        SceneBudget().CountSplinePoints(j.size(), at);
    std::vector<BezierPoint> points;
    points.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        const ScenePlace pointAt = at / i;
        const json& p = j[i];
        pointAt.RequireObject(p, {"position", "handleIn", "handleOut"});
        if (!p.contains("position"))
            pointAt.Fail("a point needs \"position\"");
        BezierPoint b;
        b.position = (pointAt / "position").Vec3(p["position"]);
        if (p.contains("handleIn"))
            b.handleIn = (pointAt / "handleIn").Vec3(p["handleIn"]);
        if (p.contains("handleOut"))
            b.handleOut = (pointAt / "handleOut").Vec3(p["handleOut"]);
        points.push_back(b);
    }
    return points;
}

// Reads an array through readOne, giving each element its own place for messages. The result is
// built apart and returned whole, so a bad element leaves the caller's old list untouched.
template <class V, class F>
std::vector<V> ReadList(const json& j, const ScenePlace& at, F&& readOne) {
    at.RequireArray(j);
    SceneBudget::CheckList(j.size(), at);
    std::vector<V> out;
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
        out.push_back(readOne(j[i], at / i));
    return out;
}

} // namespace

// Checks only that the value is an object. Its keys can't be checked yet, because the known names
// are learned from the visits and compared in CheckAllUsed.
JsonFieldReader::JsonFieldReader(const nlohmann::json& fields, std::string file,
                                 std::string pointer, const SceneReferences& references,
                                 SceneBudget* budget)
    : fields_(fields), file_(std::move(file)), pointer_(std::move(pointer)),
      references_(references), budget_(budget) {
    ScenePlace(file_, pointer_).RequireObject(fields_);
}

// Returns a pointer into fields_, or nullptr when the key is absent. A key holding JSON null is
// present, so it is returned and each Visit decides what null means. The name goes into visited_
// even when absent, because CheckAllUsed lists the names a scene may use.
const nlohmann::json* JsonFieldReader::Take(std::string_view name) {
    visited_.emplace_back(name);
    const auto it = fields_.find(name);
    if (it == fields_.end())
        return nullptr;
    used_.insert(std::string(name));
    return &*it;
}

// Goes through ScenePlace so that a field's pointer is built the same way here as in the nested
// readers.
std::string JsonFieldReader::PointerTo(std::string_view name) const {
    return (ScenePlace(file_, pointer_) / name).pointer();
}

// Throws at the first key that was not taken. With visits of "speed" and "color", the key "sped"
// gives: unknown field "sped", followed by (fields: speed, color). Called before the visits, it
// would refuse every key.
void JsonFieldReader::CheckAllUsed(std::string_view typeName) const {
    for (const auto& [key, value] : fields_.items()) {
        if (used_.count(key))
            continue;
        std::string known;
        for (const std::string& v : visited_)
            known += (known.empty() ? "" : ", ") + v;
        throw SceneError(file_, PointerTo(key),
                         "unknown field " + Quote(key) + " of " + std::string(typeName) +
                             (known.empty() ? " (it has no fields)" : " (fields: " + known + ")"));
    }
}

// The expression is pasted into the body and uses its local names j and at. It is evaluated before
// the assignment, so a value that fails to read leaves the field unchanged. Commas in it must stay
// inside parentheses, as in the ReadList uses, or the preprocessor splits the argument.
#define WP_READ_FIELD(Type, expr)                                                                  \
    void JsonFieldReader::Visit(std::string_view name, Type& value) {                              \
        if (const json* j = Take(name)) {                                                          \
            const ScenePlace at(file_, PointerTo(name));                                           \
            value = expr;                                                                          \
        }                                                                                          \
    }

WP_READ_FIELD(bool, at.Bool(*j))
WP_READ_FIELD(std::int32_t, at.Int32(*j))
WP_READ_FIELD(std::int64_t, at.Int64(*j))
WP_READ_FIELD(float, at.Float(*j))
WP_READ_FIELD(double, at.Double(*j))
WP_READ_FIELD(std::string, at.String(*j))
WP_READ_FIELD(glm::vec2, at.Vec2(*j))
WP_READ_FIELD(glm::vec3, at.Vec3(*j))
WP_READ_FIELD(glm::vec4, at.Vec4(*j))
WP_READ_FIELD(glm::quat, at.Quat(*j))
WP_READ_FIELD(RgbaF, at.Color(*j))
WP_READ_FIELD(Gradient, ReadGradient(*j, at))
WP_READ_FIELD(std::vector<std::string>,
              ReadList<std::string>(*j, at,
                                    [](const json& e, const ScenePlace& p) { return p.String(e); }))
WP_READ_FIELD(std::vector<glm::vec2>,
              ReadList<glm::vec2>(*j, at,
                                  [](const json& e, const ScenePlace& p) { return p.Vec2(e); }))
WP_READ_FIELD(std::vector<glm::vec3>,
              ReadList<glm::vec3>(*j, at,
                                  [](const json& e, const ScenePlace& p) { return p.Vec3(e); }))
WP_READ_FIELD(std::vector<glm::vec4>,
              ReadList<glm::vec4>(*j, at,
                                  [](const json& e, const ScenePlace& p) { return p.Vec4(e); }))

#undef WP_READ_FIELD

void JsonFieldReader::Visit(std::string_view name, Bounds& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    at.RequireObject(*j, {"center", "extents"});
    // Starts from the current value, so an object with only "center" keeps the old extents. The
    // copy is stored once both parts have been read.
    Bounds b = value;
    if (j->contains("center"))
        b.center = (at / "center").Vec3((*j)["center"]);
    if (j->contains("extents"))
        b.extents = (at / "extents").Vec3((*j)["extents"]);
    value = b;
}

// A bare number means ticks here, while for a TimeSpan it means seconds.
void JsonFieldReader::Visit(std::string_view name, DateTime& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    if (j->is_number()) {
        value = {at.Int64(*j)};
        return;
    }
    // Text, ticks, or the dump's {"iso", "ticks"} (ticks win: they are exact).
    const json* text = j;
    // Moves along with text, so that a parse error points at "iso" when the text came from inside
    // an object.
    ScenePlace textAt = at;
    if (j->is_object()) {
        at.RequireObject(*j, {"iso", "ticks"});
        // With "ticks" given, "iso" is not looked at, so the two may disagree without an error.
        if (j->contains("ticks")) {
            value = {(at / "ticks").Int64((*j)["ticks"])};
            return;
        }
        if (!j->contains("iso"))
            at.Fail("a date-time needs \"iso\" or \"ticks\"");
        text = &(*j)["iso"];
        textAt = at / "iso";
    }
    try {
        value = ParseDateTime(textAt.String(*text));
    } catch (const std::invalid_argument& e) {
        textAt.Fail(e.what());
    }
}

void JsonFieldReader::Visit(std::string_view name, TimeSpan& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    // Converts seconds to ticks, rounded to the nearest tick, with halves going away from zero.
    const auto fromSeconds = [&at](const json& s, const ScenePlace& p) {
        const double seconds = p.Double(s);
        const double ticks = seconds * static_cast<double>(kTicksPerSecond);
        // The limit lies just below the largest 64-bit integer, about 9.223e18, so the rounding
        // can't overflow. The negated comparison also refuses NaN, for which every ordering test
        // is false.
        if (!(std::fabs(ticks) < 9.2e18))
            at.Fail("time span out of range");
        return TimeSpan{static_cast<std::int64_t>(std::llround(ticks))};
    };
    // Seconds, or the dump's {"ticks", "seconds"} (ticks win).
    if (j->is_object()) {
        at.RequireObject(*j, {"ticks", "seconds"});
        // Ticks are whole numbers and skip the conversion, so a dumped span comes back without
        // rounding.
        if (j->contains("ticks"))
            value = {(at / "ticks").Int64((*j)["ticks"])};
        else if (j->contains("seconds"))
            value = fromSeconds((*j)["seconds"], at / "seconds");
        else
            at.Fail("a time span needs \"seconds\" or \"ticks\"");
        return;
    }
    value = fromSeconds(*j, at);
}

void JsonFieldReader::Visit(std::string_view name, ColorSetting& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    at.RequireObject(*j, {"mode", "color", "colorMin", "gradient", "gradientMin"});
    // Works on a copy, so that parts left out keep their current values and an error in a later
    // part doesn't leave the setting half changed.
    ColorSetting m = value;
    if (j->contains("mode")) {
        // The result is cast straight to GradientMode, so these names must stand in the order of
        // that enum's values.
        m.mode =
            static_cast<GradientMode>((at / "mode")
                                          .Enum((*j)["mode"], {"Color", "Gradient", "TwoColors",
                                                               "TwoGradients", "RandomColor"}));
    }
    if (j->contains("color"))
        m.color = (at / "color").Color((*j)["color"]);
    if (j->contains("colorMin"))
        m.colorMin = (at / "colorMin").Color((*j)["colorMin"]);
    // null says "no gradient", as the dump writes it.
    if (j->contains("gradient")) {
        // There are three cases: an absent key keeps the flag and the gradient, null clears both,
        // and an object sets the flag and replaces the gradient.
        const json& g = (*j)["gradient"];
        m.hasGradient = !g.is_null();
        m.gradient = g.is_null() ? Gradient() : ReadGradient(g, at / "gradient");
    }
    if (j->contains("gradientMin")) {
        const json& g = (*j)["gradientMin"];
        m.hasGradientMin = !g.is_null();
        m.gradientMin = g.is_null() ? Gradient() : ReadGradient(g, at / "gradientMin");
    }
    value = std::move(m);
}

// Changes only what the object names: a texture property that isn't listed keeps its texture, and
// one listed as null is set to no texture.
void JsonFieldReader::Visit(std::string_view name, Material& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    at.RequireObject(*j, {"name", "color", "textures"});
    // Everything is checked before the material changes.
    std::string materialName = value.name;
    RgbaF color = value.color;
    // Textures are looked up into this list first. If the second of two names is unknown, the
    // first has not been set on the material either.
    std::vector<std::pair<std::string, TextureRef>> textures;
    if (j->contains("name"))
        materialName = (at / "name").String((*j)["name"]);
    if (j->contains("color"))
        color = (at / "color").Color((*j)["color"]);
    if (j->contains("textures")) {
        const ScenePlace texAt = at / "textures";
        texAt.RequireObject((*j)["textures"]);
        for (const auto& [property, texture] : (*j)["textures"].items()) {
            const ScenePlace propAt = texAt / property;
            if (texture.is_null()) {
                textures.emplace_back(property, nullptr);
                continue;
            }
            const std::string textureName = propAt.String(texture);
            try {
                textures.emplace_back(property, references_.Texture(textureName));
            } catch (const std::runtime_error& e) {
                propAt.Fail(e.what());
            }
        }
    }
    value.name = std::move(materialName);
    value.color = color;
    for (auto& [property, texture] : textures)
        value.SetTexture(property, std::move(texture));
}

// null clears the texture, while a name that can't be found is an error at this field.
void JsonFieldReader::Visit(std::string_view name, TextureRef& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    if (j->is_null()) {
        value = nullptr;
        return;
    }
    const std::string textureName = at.String(*j);
    try {
        value = references_.Texture(textureName);
    } catch (const std::runtime_error& e) {
        at.Fail(e.what());
    }
}

void JsonFieldReader::Visit(std::string_view name, std::vector<TextureRef>& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    // A null element stays in the list as an empty texture, so the elements after it keep their
    // indices.
    value = ReadList<TextureRef>(*j, at, [this](const json& e, const ScenePlace& p) -> TextureRef {
        if (e.is_null())
            return nullptr;
        const std::string textureName = p.String(e);
        try {
            return references_.Texture(textureName);
        } catch (const std::runtime_error& err) {
            p.Fail(err.what());
        }
    });
}

// Taking the name lets a scene that sets this field get the reason below instead of an "unknown
// field" error.
void JsonFieldReader::Visit(std::string_view name, std::vector<Particle>& /*value*/) {
    if (Take(name))
        ScenePlace(file_, PointerTo(name))
            .Fail("live particles are run-time state; a scene cannot set them");
}

// Accepts the points inline or in a separate spline file. Both ways go through ReadPoints with the
// same budget, so moving points into a file doesn't escape the count.
void JsonFieldReader::Visit(std::string_view name, std::vector<BezierPoint>& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    if (j->is_array()) {
        value = ReadPoints(*j, at, budget_);
        return;
    }
    // {"source": "shapes/1-heart.json"}: a spline file {"name", "loop", "points"}.
    at.RequireObject(*j, {"source"});
    if (!j->contains("source"))
        at.Fail("expected an array of points or {\"source\": file}");
    const std::string source = (at / "source").String((*j)["source"]);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = references_.Asset(source);
    } catch (const std::runtime_error& e) {
        (at / "source").Fail(e.what());
    }
    json file;
    try {
        // A number too large for a double, such as 1e999, makes the parser throw out_of_range
        // rather than parse_error, hence the two handlers.
        file = json::parse(bytes.begin(), bytes.end());
    } catch (const json::parse_error& e) {
        (at / "source").Fail(source + ": not JSON (byte " + std::to_string(e.byte) + ")");
    } catch (const json::out_of_range& e) {
        (at / "source").Fail(source + ": not JSON (" + JsonOverflowReason(e) + ")");
    }
    try {
        // From here on, errors are placed within the spline file. The handler below catches them
        // and throws again at "source", so the message names both the scene's field and the spot
        // in the spline file.
        const ScenePlace fileAt(source, "");
        fileAt.RequireObject(file, {"name", "loop", "points"});
        if (!file.contains("points"))
            fileAt.Fail("a spline file needs \"points\"");
        // The name is not kept, but it must still be a string.
        if (file.contains("name"))
            (fileAt / "name").String(file["name"]);
        std::optional<bool> loop;
        if (file.contains("loop"))
            loop = (fileAt / "loop").Bool(file["loop"]);
        value = ReadPoints(file["points"], fileAt / "points", budget_);
        // A "loop" in the scene's own fields wins over the file's. Without one, sourceLoop_ takes
        // the file's value, or becomes empty if the file has none. This comes after the points are
        // read, so a bad file doesn't change it.
        if (!fields_.contains("loop"))
            sourceLoop_ = loop;
    } catch (const SceneError& e) {
        (at / "source").Fail("in " + source + " at " + e.place() + ": " + e.reason());
    }
}

// null clears the reference. A path that references_ can't resolve is an error here and leaves the
// old reference in place.
void JsonFieldReader::Visit(std::string_view name, Ref<SceneObject>& value) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    if (j->is_null()) {
        value.reset();
        return;
    }
    const std::string path = at.String(*j);
    try {
        value = Ref<SceneObject>(&references_.Object(path));
    } catch (const std::runtime_error& e) {
        at.Fail(e.what());
    }
}

// Finds the component that a JSON value names, by id, by object path, or by path and type. It
// returns nullptr only for JSON null; a name that leads nowhere is an error. The callers' accepts
// both tests and stores: it puts a fitting component into the slot and returns true, so a
// component returned from here is already in place.
Component* JsonFieldReader::ResolveComponent(const nlohmann::json& j, const std::string& pointer,
                                             std::string_view slotType,
                                             const std::function<bool(Component*)>& accepts) const {
    const ScenePlace at(file_, pointer);
    if (j.is_null())
        return nullptr;
    if (j.is_object()) {
        // {"ref": "<id>"}: a component of this file by the id it was given.
        at.RequireObject(j, {"ref"});
        if (!j.contains("ref"))
            at.Fail("a component reference needs \"ref\"");
        const std::string id = (at / "ref").String(j["ref"]);
        Component* c = nullptr;
        try {
            c = &references_.ComponentById(id);
        } catch (const std::runtime_error& e) {
            (at / "ref").Fail(e.what());
        }
        // An id names exactly one component, so a wrong type is an error at once, with no search
        // for another.
        if (!accepts(c))
            (at / "ref")
                .Fail("component " + Quote(id) + " is a " + std::string(c->typeName()) +
                      ", not a " + std::string(slotType));
        return c;
    }
    // "<object path>" (the first component there that fits) or "<object path>#<Type>".
    const std::string text = at.String(j);
    // Splits at the last "#", so an object path may hold one if a type follows: "A#B#Glow" is the
    // path "A#B" and the type "Glow". "A#B" alone means the type "B" on "A". With nothing after
    // the "#", the type counts as not given.
    const auto hash = text.rfind('#');
    const std::string path = hash == std::string::npos ? text : text.substr(0, hash);
    const std::string type = hash == std::string::npos ? "" : text.substr(hash + 1);
    SceneObject* object = nullptr;
    try {
        object = &references_.Object(path);
    } catch (const std::runtime_error& e) {
        at.Fail(e.what());
    }
    // Without a type, components that don't fit are passed over until one does. With a type, the
    // first component of exactly that name decides, and a misfit is an error. The search must end
    // at the first success, because accepts has stored that component and another call could store
    // a second one.
    for (const auto& c : object->components()) {
        if (!type.empty() && c->typeName() != type)
            continue;
        if (accepts(c.get()))
            return c.get();
        if (!type.empty())
            at.Fail(std::string(c->typeName()) + " is not a " + std::string(slotType));
    }
    // Fail throws, so no return is needed after it.
    at.Fail("no " + (type.empty() ? std::string(slotType) : type) + " on " + path);
}

void JsonFieldReader::Visit(std::string_view name, ComponentSlot& slot) {
    const json* j = Take(name);
    if (!j)
        return;
    // Set on a wrong type changes nothing and says so, which is all the check needs.
    Component* c = ResolveComponent(*j, PointerTo(name), slot.typeName(),
                                    [&slot](Component* candidate) { return slot.Set(candidate); });
    // For null, the callback never ran, so the slot still holds its old component and has to be
    // cleared here.
    if (!c)
        slot.Set(nullptr);
}

void JsonFieldReader::Visit(std::string_view name, ComponentListSlot& slot) {
    const json* j = Take(name);
    if (!j)
        return;
    const ScenePlace at(file_, PointerTo(name));
    at.RequireArray(*j);
    SceneBudget::CheckList(j->size(), at);
    // The JSON list replaces the old one instead of adding to it. Clearing comes after the checks
    // above, so a value that isn't an array leaves the slot as it was.
    slot.Clear();
    for (std::size_t i = 0; i < j->size(); ++i) {
        Component* c =
            ResolveComponent((*j)[i], (at / i).pointer(), slot.typeName(),
                             [&slot](Component* candidate) { return slot.Append(candidate); });
        // A null entry keeps its position: a list of a component, null and another component gives
        // three entries, not two.
        if (!c)
            slot.Append(nullptr);
    }
}

void JsonFieldReader::VisitEnum(std::string_view name, std::int32_t& value,
                                std::initializer_list<std::string_view> names) {
    if (const json* j = Take(name))
        value = ScenePlace(file_, PointerTo(name)).Enum(*j, names);
}

// As with live particles, the name is taken so that a scene setting an event is told where to
// connect it.
void JsonFieldReader::Visit(std::string_view name, Event<>& /*event*/) {
    if (Take(name))
        ScenePlace(file_, PointerTo(name))
            .Fail("an event is not a value; connect it in the top-level \"bindings\"");
}

} // namespace wp
