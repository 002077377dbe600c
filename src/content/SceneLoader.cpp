/*
 * Loads a scene from text, a file or an embedded asset and returns its root objects. The work is
 * split in two: the JSON is first parsed into plans, with components created, ids indexed,
 * textures decoded and bindings checked, all without touching the scene. Only then are the objects
 * created inside a batch, the fields applied and the events bound, and a failure in that stage
 * destroys what was built before the error goes on. During field reading Build also serves as the
 * SceneReferences that resolves object paths, ids, textures and assets, so it answers from the
 * same plans.
 */
#include "content/SceneLoader.h"

#include "content/AssetBundle.h"
#include "content/BoundedFile.h"
#include "content/JsonFieldReader.h"
#include "content/ObjectPath.h"
#include "content/SceneBudget.h"
#include "content/SceneError.h"
#include "content/ScenePlace.h"
#include "content/SceneReferences.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/event/Event.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <utility>

namespace wp {

namespace {

using nlohmann::json;

// A file may leave "version" out; if it gives one, it must equal this number.
constexpr std::int64_t kFormatVersion = 1;
// Planning, building and destroying walk the hierarchy recursively; a bound on its depth
// turns a runaway file into an error instead of a stack overflow.
constexpr std::size_t kMaxDepth = 128;

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// One component of the file, created during planning but not attached to an object until Create.
// fields points into the parsed document, so that document must live until ApplyFields is done;
// null means the file gave no fields and the component keeps its defaults.
struct ComponentPlan {
    explicit ComponentPlan(ScenePlace place) : at(std::move(place)) {}
    ScenePlace at;
    std::string type;
    std::string id;
    bool enabled = true;
    const json* fields = nullptr;
    std::shared_ptr<Component> component;
};

// One object of the file with its subtree. The initial values below are what an object gets when
// the file leaves the key out; object stays null until Create reaches this plan, and path lookups
// dereference it.
struct ObjectPlan {
    explicit ObjectPlan(ScenePlace place) : at(std::move(place)) {}
    ScenePlace at;
    std::string name;
    bool active = true;
    bool persistent = false;
    glm::vec3 position{0.0f};
    // The glm constructor takes w first, so this is the identity rotation.
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1.0f};
    std::vector<ComponentPlan> components;
    std::vector<ObjectPlan> children;
    SceneObject* object = nullptr; // once built
};

// Holds ids and names rather than pointers to the event or method; Bind looks both up again once
// the fields are applied.
struct BindingPlan {
    ScenePlace at;
    std::string eventId, eventName;
    std::string callId, methodName;
};

// Finds an event of a component by name; remembers the names it saw for messages.
class EventFinder final : public FieldVisitor {
public:
    // Only a view is kept, so the string passed in must outlive the finder.
    explicit EventFinder(std::string_view wanted) : wanted_(wanted) {}
    void Visit(std::string_view name, Event<>& event) override {
        // Each name is recorded whether or not it matches, so a failed search can list what the
        // component does offer.
        names += (names.empty() ? "" : ", ") + std::string(name);
        if (name == wanted_)
            found = &event;
    }
    Event<>* found = nullptr;
    std::string names;

private:
    std::string_view wanted_;
};

// The counterpart of EventFinder for callable methods. It copies the function it finds, so found
// stays usable after VisitFields returns; it is empty when no name matched.
class MethodFinder final : public FieldVisitor {
public:
    explicit MethodFinder(std::string_view wanted) : wanted_(wanted) {}
    void Method(std::string_view name, const std::function<void()>& call) override {
        names += (names.empty() ? "" : ", ") + std::string(name);
        if (name == wanted_)
            found = call;
    }
    std::function<void()> found;
    std::string names;

private:
    std::string_view wanted_;
};

// Hands the loop flag of a spline file to the component's "loop" field.
class LoopSetter final : public FieldVisitor {
public:
    explicit LoopSetter(bool loop) : loop_(loop) {}
    // Other bool fields pass through unchanged, and a component without a "loop" field is simply
    // left as it was.
    void Visit(std::string_view name, bool& value) override {
        if (name == "loop")
            value = loop_;
    }

private:
    bool loop_;
};

// Width and height from the header of a PNG file, or nothing when the bytes do not start
// like one (the decoder then says why it cannot read them). The header alone tells what
// decoding would allocate.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // The size test comes first because std::equal reads as many bytes as kStart has, and the
    // second word read below ends at byte 23.
    if (b.size() < 24 || !std::equal(std::begin(kStart), std::end(kStart), b.begin()))
        return std::nullopt;
    // Reads four bytes, most significant first: 0, 0, 1, 0 gives 256. Each byte is widened to 32
    // unsigned bits before the shift, as a plain int could overflow when the top byte moves up by
    // 24.
    const auto word = [&b](std::size_t at) {
        return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
               std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
    };
    return std::pair{word(16), word(20)};
}

// Cuts the library's prefix, since the place is reported separately by LineAndColumn.
std::string ParseErrorReason(const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: <reason>"
    const std::string what = e.what();
    // The search text has a space, so it passes over "parse_error" in the bracketed id. The first
    // ": " after it ends the position and starts the reason; if there is none, the whole message
    // is kept.
    const auto start = what.find("parse error");
    const auto colon = what.find(": ", start == std::string::npos ? 0 : start);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

std::string LineAndColumn(std::string_view text, std::size_t byte) {
    // byte counts the characters read, the offending one included.
    const std::size_t at = byte == 0 ? 0 : std::min(byte - 1, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) +
           " (byte " + std::to_string(at) + ")";
}

// The state of a single load. Its lists, ids and budget only ever grow, so Run is meant for one
// call per instance. It keeps references to the constructor's arguments, which must outlive it.
class Build final : public SceneReferences {
public:
    Build(Scene& scene, const ComponentRegistry& registry, const TextureLoader& textureLoader,
          const AssetSource& assets, const std::string& file)
        : scene_(scene), registry_(registry), textureLoader_(textureLoader), assets_(assets),
          file_(file) {}

    // Returns the root objects in file order, or throws with the scene rolled back.
    std::vector<SceneObject*> Run(std::string_view text) {
        // The size is tested before parsing, and here rather than at the callers, so text from
        // memory and embedded scenes are held to the same bound as files.
        if (const std::string reason = SceneBudget::FileTooLarge(text.size()); !reason.empty())
            throw SceneError(file_, "", reason);
        // Must stay in place until ApplyFields has run, because the component plans keep pointers
        // into it.
        const json doc = Parse(text);
        const ScenePlace top(file_, "");
        top.RequireObject(doc, {"version", "comment", "textures", "objects", "bindings"});
        if (doc.contains("version") && (top / "version").Int64(doc["version"]) != kFormatVersion)
            (top / "version")
                .Fail("this program reads scene format version " + std::to_string(kFormatVersion));
        if (!doc.contains("objects"))
            top.Fail("a scene needs \"objects\"");
        if (doc.contains("comment"))
            (top / "comment").String(doc["comment"]);

        // Everything that needs no scene is checked first.
        const ScenePlace objectsAt = top / "objects";
        objectsAt.RequireArray(doc["objects"]);
        for (std::size_t i = 0; i < doc["objects"].size(); ++i)
            roots_.push_back(PlanObject(doc["objects"][i], objectsAt / i, 0));
        // Waits until roots_ is complete, since ids_ stores the addresses of component plans and a
        // growing list may move them. It must also come before PlanBindings, which looks
        // components up by id.
        for (ObjectPlan& root : roots_)
            IndexIds(root);
        if (doc.contains("textures"))
            LoadTextures(doc["textures"], top / "textures");
        if (doc.contains("bindings"))
            PlanBindings(doc["bindings"], top / "bindings");

        // From here on the scene changes. EndBatch is reached only if all three passes below
        // succeed; a throw in one of them goes to AbortBatch instead.
        scene_.BeginBatch();
        try {
            // Each pass covers all roots before the next begins: a field may name an object or
            // component that stands later in the file, so the objects must exist before the first
            // field is read. Bindings follow when the fields have their final values.
            for (ObjectPlan& root : roots_)
                Create(root, nullptr);
            for (ObjectPlan& root : roots_)
                ApplyFields(root);
            for (const BindingPlan& b : bindings_)
                Bind(b);
        } catch (...) {
            // Create stores the object pointer right after making the object, so a root that
            // failed half-way is destroyed as well. Roots that were not reached are still null and
            // are skipped.
            for (ObjectPlan& root : roots_) {
                if (root.object)
                    root.object->Destroy();
            }
            scene_.AbortBatch();
            scene_.PurgeDestroyed();
            throw;
        }
        scene_.EndBatch();
        std::vector<SceneObject*> out;
        for (const ObjectPlan& root : roots_)
            out.push_back(root.object);
        return out;
    }

    // SceneReferences.
    SceneObject& Object(const std::string& path) const override {
        const bool absolute = path.starts_with("/");
        std::vector<std::string> names;
        // The leading slash is removed first, as it would otherwise produce an empty first name.
        std::stringstream in(absolute ? path.substr(1) : path);
        for (std::string part; std::getline(in, part, '/');)
            names.push_back(part);
        // getline yields no empty part after a final slash, so "a/" would pass as "a" without the
        // explicit test. An empty part inside, as in "a//b", is caught by the find, and "" and "/"
        // give no names at all.
        if (names.empty() || path.ends_with("/") ||
            std::find(names.begin(), names.end(), "") != names.end())
            throw std::runtime_error("bad object path " + Quote(path));

        const ObjectPlan* at = nullptr;
        // Both branches below resolve names[0], so the walk through the children starts at the
        // second name.
        std::size_t next = 1;
        if (absolute) {
            at = Unique(roots_, names[0], path);
        } else {
            // The whole tree is searched and all matches are kept, so a second object of that name
            // is reported as an error instead of the first one winning silently.
            std::vector<const ObjectPlan*> named;
            for (const ObjectPlan& root : roots_)
                CollectNamed(root, names[0], named);
            if (named.empty())
                throw std::runtime_error("no object named " + Quote(names[0]) + " in " + file_);
            if (named.size() > 1)
                throw std::runtime_error(std::to_string(named.size()) + " objects are named " +
                                         Quote(names[0]) + "; give the full path from \"/\"");
            at = named[0];
        }
        for (; next < names.size(); ++next)
            at = Unique(at->children, names[next], path);
        return *at->object;
    }

    // Works from planning on, because components are created with their plans; it does not need
    // the objects to exist.
    Component& ComponentById(const std::string& id) const override {
        const auto it = ids_.find(id);
        if (it == ids_.end())
            throw std::runtime_error("no component with id " + Quote(id) + " in " + file_);
        return *it->second->component;
    }

    TextureRef Texture(const std::string& name) const override {
        const auto it = textures_.find(name);
        if (it != textures_.end())
            return it->second;
        std::string known;
        // An empty list after this loop means that no texture was loaded, which gets its own
        // wording below.
        for (const auto& [n, t] : textures_)
            known += (known.empty() ? "" : ", ") + n;
        throw std::runtime_error(
            "unknown texture " + Quote(name) +
            (known.empty() ? " (the scene has no \"textures\")" : " (textures: " + known + ")"));
    }

    std::vector<std::uint8_t> Asset(const std::string& path) const override {
        return assets_.Read(path);
    }

private:
    json Parse(std::string_view text) const {
        try {
            return json::parse(text.begin(), text.end());
        } catch (const json::parse_error& e) {
            throw SceneError(file_, LineAndColumn(text, e.byte), ParseErrorReason(e));
        } catch (const json::out_of_range& e) {
            // The parser gives no place for a number too large for a double; its text does.
            const std::size_t at = text.find(JsonOverflowNumber(e));
            // LineAndColumn expects a one-based count and find gives a zero-based index, hence the
            // + 1: a number found at index 10 is passed as 11 and reported as byte 10. If the text
            // is not found, the place stays empty.
            throw SceneError(file_, at == std::string_view::npos ? "" : LineAndColumn(text, at + 1),
                             JsonOverflowReason(e));
        }
    }

    // Visits the object itself and then its whole subtree, appending to out. The depth of the
    // recursion is bounded by kMaxDepth, which planning has already enforced.
    static void CollectNamed(const ObjectPlan& o, const std::string& name,
                             std::vector<const ObjectPlan*>& out) {
        if (o.name == name)
            out.push_back(&o);
        for (const ObjectPlan& child : o.children)
            CollectNamed(child, name, out);
    }

    // Looks at one list of siblings only; equal names under different parents are no conflict. The
    // scan goes on after a match, because a duplicate can be noticed only by reading the rest.
    // Messages quote the full path, not just the name that failed.
    static const ObjectPlan* Unique(const std::vector<ObjectPlan>& among, const std::string& name,
                                    const std::string& path) {
        const ObjectPlan* found = nullptr;
        for (const ObjectPlan& o : among) {
            if (o.name != name)
                continue;
            if (found)
                throw std::runtime_error("object path " + Quote(path) + " is ambiguous: two " +
                                         Quote(name) + " side by side");
            found = &o;
        }
        if (!found)
            throw std::runtime_error("no object " + Quote(path) + " in the scene file");
        return found;
    }

    ObjectPlan PlanObject(const json& j, const ScenePlace& at, std::size_t depth) {
        // Roots have depth 0, so levels 0 to 127 are accepted and an object at depth 128 is
        // refused before its own children are looked at.
        if (depth >= kMaxDepth)
            at.Fail("objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
        at.RequireObject(j, {"name", "comment", "active", "persistent", "position", "rotation",
                             "quaternion", "scale", "components", "children"});
        // Counted before the plan is made, so the bound takes effect before this object takes up
        // memory.
        budget_.CountObject(at);
        ObjectPlan o(at);
        if (!j.contains("name"))
            at.Fail("an object needs \"name\"");
        o.name = (at / "name").String(j["name"]);
        // Object splits paths at "/" and refuses empty parts, so an object with such a name could
        // not be referred to.
        if (o.name.empty() || o.name.find('/') != std::string::npos)
            (at / "name").Fail("an object name must be non-empty and without \"/\"");
        if (j.contains("comment"))
            (at / "comment").String(j["comment"]);
        if (j.contains("active"))
            o.active = (at / "active").Bool(j["active"]);
        if (j.contains("persistent")) {
            o.persistent = (at / "persistent").Bool(j["persistent"]);
            // Applies whenever a nested object has the key, even with the value false.
            if (depth > 0)
                (at / "persistent").Fail("only a top-level object can persist across loads");
        }
        if (j.contains("position"))
            o.position = (at / "position").Vec3(j["position"]);
        // Both keys set the same rotation, and neither has precedence over the other.
        if (j.contains("rotation") && j.contains("quaternion"))
            at.Fail("give \"rotation\" (Euler degrees) or \"quaternion\", not both");
        if (j.contains("rotation"))
            o.rotation = EulerDegrees((at / "rotation").Vec3(j["rotation"]));
        if (j.contains("quaternion")) {
            const glm::quat q = (at / "quaternion").Quat(j["quaternion"]);
            const float length = glm::length(q);
            // Written as a negated comparison so that a NaN length fails too; length <= 1e-6f
            // would let it through.
            if (!(length > 1e-6f))
                (at / "quaternion").Fail("a rotation quaternion cannot be zero");
            // Normalised, so the file may give any non-zero length: [0, 0, 0, 2] has length 2 and
            // becomes [0, 0, 0, 1].
            o.rotation = q / length;
        }
        if (j.contains("scale"))
            o.scale = (at / "scale").Vec3(j["scale"]);
        if (j.contains("components")) {
            const ScenePlace list = at / "components";
            list.RequireArray(j["components"]);
            // File order is kept here and again in Create, so components are attached in the order
            // they are listed.
            for (std::size_t i = 0; i < j["components"].size(); ++i)
                o.components.push_back(PlanComponent(j["components"][i], list / i));
        }
        if (j.contains("children")) {
            const ScenePlace list = at / "children";
            list.RequireArray(j["children"]);
            for (std::size_t i = 0; i < j["children"].size(); ++i)
                o.children.push_back(PlanObject(j["children"][i], list / i, depth + 1));
        }
        // The plans move into their parent's list; ids point at them only once all are in
        // place (see IndexIds).
        return o;
    }

    // Checks one component entry and creates the component at once instead of just noting its
    // type. An unknown type is thus found before the scene changes, and CountEmitter and
    // PlanBindings can ask the real component for its defaults, events and methods.
    ComponentPlan PlanComponent(const json& j, const ScenePlace& at) {
        at.RequireObject(j, {"type", "id", "comment", "enabled", "fields"});
        budget_.CountComponent(at);
        ComponentPlan c(at);
        if (!j.contains("type"))
            at.Fail("a component needs \"type\"");
        c.type = (at / "type").String(j["type"]);
        c.component = registry_.Create(c.type);
        if (!c.component) {
            std::string known;
            for (const std::string& n : registry_.names())
                known += (known.empty() ? "" : ", ") + n;
            (at / "type")
                .Fail("unknown component type " + Quote(c.type) + " (known: " + known + ")");
        }
        if (j.contains("comment"))
            (at / "comment").String(j["comment"]);
        if (j.contains("id")) {
            c.id = (at / "id").String(j["id"]);
            if (c.id.empty())
                (at / "id").Fail("an id must not be empty");
            // emplace leaves an existing entry alone, so on a duplicate idPlaces_ still holds the
            // place of the first use, which the message names. Ids share one namespace across the
            // whole file, whatever object they belong to.
            if (!idPlaces_.emplace(c.id, (at / "id").pointer()).second)
                (at / "id").Fail("id " + Quote(c.id) + " is already used at " + idPlaces_[c.id]);
        }
        if (j.contains("enabled"))
            c.enabled = (at / "enabled").Bool(j["enabled"]);
        if (j.contains("fields")) {
            (at / "fields").RequireObject(j["fields"]);
            // Only the address is stored; the fields themselves are read in ApplyFields, when the
            // references in them can be resolved.
            c.fields = &j["fields"];
        }
        // The cast also matches types derived from ParticleSystem, so they count against the
        // emitter bounds too.
        if (const auto* emitter = dynamic_cast<const ParticleSystem*>(c.component.get()))
            CountEmitter(*emitter, c);
        return c;
    }

    // An emitter's storage grows with its sizes, as the file gives them or as the
    // emitter's defaults: they are held to the bounds before anything is built.
    void CountEmitter(const ParticleSystem& emitter, const ComponentPlan& c) {
        const ScenePlace fieldsAt = c.at / "fields";
        // Returns a size with the place to blame for it: the field itself if the file gives it, or
        // else the component, since a default has no place of its own. The Int32 result is widened
        // so that both returns have the same type.
        const auto size = [&](const char* name, std::int64_t fallback) {
            // The test for the key must come first: operator[] on a const json is undefined for a
            // missing key. The same rule is why the planning methods ask contains before they read
            // an optional key.
            if (!c.fields || !c.fields->contains(name))
                return std::pair{fallback, c.at};
            return std::pair{std::int64_t{(fieldsAt / name).Int32((*c.fields)[name])},
                             fieldsAt / name};
        };
        const auto [particles, particlesAt] = size("maxParticles", emitter.main.maxParticles);
        const auto [points, pointsAt] = size("maxPointsPerTrail", emitter.trails.maxPointsPerTrail);
        // The sizes are passed together because their product is bounded as well: 1000 particles
        // with 100 points a trail use 100,000 of the scene's 6,400,000 trail points.
        budget_.CountEmitter(particles, particlesAt, points, pointsAt);
    }

    // Stores the addresses of plans, so no component or child list may grow or move after this has
    // run.
    void IndexIds(ObjectPlan& o) {
        for (ComponentPlan& c : o.components) {
            if (!c.id.empty())
                ids_[c.id] = &c;
        }
        for (ObjectPlan& child : o.children)
            IndexIds(child);
    }

    // Reads, measures and decodes each texture under its name in the file. A failure is reported
    // at that entry, with the asset's file name in front of the reason.
    void LoadTextures(const json& j, const ScenePlace& at) {
        at.RequireObject(j);
        for (const auto& [name, path] : j.items()) {
            const ScenePlace texAt = at / name;
            const std::string file = texAt.String(path);
            std::vector<std::uint8_t> bytes;
            try {
                bytes = assets_.Read(file);
            } catch (const std::exception& e) {
                texAt.Fail(file + ": " + e.what());
            }
            const auto size = PngSize(bytes);
            // Stands before the decoding, which is what allocates the pixels, and outside both try
            // blocks, so its own error is not wrapped in a second one. Four textures of 4096 by
            // 4096 add up to 67,108,864 pixels, exactly the scene's total.
            budget_.CountTexture(size ? size->first : 1, size ? size->second : 1, texAt);
            try {
                // With no loader set, a placeholder stands in for each texture, so a scene can be
                // loaded without a decoder.
                TextureRef texture =
                    textureLoader_ ? textureLoader_(name, bytes) : PlaceholderTexture(name);
                // Thrown inside the try so that the catch below adds the place and the file name,
                // as it does for the decoder's own errors.
                if (!texture)
                    throw std::runtime_error("the decoder gave no texture");
                textures_[name] = std::move(texture);
            } catch (const std::exception& e) {
                texAt.Fail(file + ": " + e.what());
            }
        }
    }

    // Checks that both ends of each binding exist while the scene is still untouched, so a
    // misspelled id, event or method is refused before any object is built.
    void PlanBindings(const json& j, const ScenePlace& at) {
        at.RequireArray(j);
        for (std::size_t i = 0; i < j.size(); ++i) {
            const ScenePlace bindAt = at / i;
            const json& b = j[i];
            bindAt.RequireObject(b, {"comment", "event", "call"});
            if (!b.contains("event") || !b.contains("call"))
                bindAt.Fail("a binding needs \"event\" and \"call\"");
            const ScenePlace eventAt = bindAt / "event";
            const ScenePlace callAt = bindAt / "call";
            eventAt.RequireObject(b["event"], {"ref", "event"});
            callAt.RequireObject(b["call"], {"ref", "method"});
            if (!b["event"].contains("ref") || !b["event"].contains("event"))
                eventAt.Fail("needs \"ref\" (a component id) and \"event\"");
            if (!b["call"].contains("ref") || !b["call"].contains("method"))
                callAt.Fail("needs \"ref\" (a component id) and \"method\"");
            BindingPlan plan{bindAt, (eventAt / "ref").String(b["event"]["ref"]),
                             (eventAt / "event").String(b["event"]["event"]),
                             (callAt / "ref").String(b["call"]["ref"]),
                             (callAt / "method").String(b["call"]["method"])};
            // Events and methods are found on the components, not yet in any scene.
            Component* source = Lookup(plan.eventId, eventAt / "ref");
            EventFinder events(plan.eventName);
            source->VisitFields(events);
            if (!events.found)
                (eventAt / "event")
                    .Fail(std::string(source->typeName()) + " has no event " +
                          Quote(plan.eventName) +
                          (events.names.empty() ? "" : " (events: " + events.names + ")"));
            Component* target = Lookup(plan.callId, callAt / "ref");
            MethodFinder methods(plan.methodName);
            target->VisitFields(methods);
            if (!methods.found)
                (callAt / "method")
                    .Fail(std::string(target->typeName()) + " has no method " +
                          Quote(plan.methodName) +
                          (methods.names.empty() ? "" : " (methods: " + methods.names + ")"));
            // Moved last, because the finders above hold views into the plan's strings.
            bindings_.push_back(std::move(plan));
        }
    }

    // Gives an id error the place it lacks by turning it into a Fail at the reference. Fail does
    // not return, so there is no value after the catch.
    Component* Lookup(const std::string& id, const ScenePlace& at) const {
        try {
            return &ComponentById(id);
        } catch (const std::runtime_error& e) {
            at.Fail(e.what());
        }
    }

    // Builds one object and then its subtree; parent is null for a root. The parent has to exist
    // first, as each child is created under it.
    void Create(ObjectPlan& o, SceneObject* parent) {
        SceneObject* object = scene_.CreateObject(o.name, parent);
        // Recorded before any further step, because the rollback in Run finds a half-built root
        // through this pointer.
        o.object = object;
        object->SetLocalPosition(o.position);
        object->SetLocalRotation(o.rotation);
        object->SetLocalScale(o.scale);
        object->SetPersistent(o.persistent);
        object->SetActive(o.active);
        for (ComponentPlan& c : o.components) {
            // The enabled flag is set before the component is attached, so the object receives it
            // in the state the file asks for. The plan keeps its own share of the component, which
            // lookups by id go on using.
            c.component->SetEnabled(c.enabled);
            object->AddComponent(c.component);
        }
        for (ObjectPlan& child : o.children)
            Create(child, object);
    }

    // Fills the components of an object and then those of its children. Components without
    // "fields" are skipped.
    void ApplyFields(ObjectPlan& o) {
        for (ComponentPlan& c : o.components) {
            if (!c.fields)
                continue;
            const ScenePlace fieldsAt = c.at / "fields";
            // A fresh reader for each component, as it remembers which keys were used. The budget
            // is shared, so spline points add up over the whole scene.
            JsonFieldReader reader(*c.fields, file_, fieldsAt.pointer(), *this, &budget_);
            try {
                c.component->VisitFields(reader);
            } catch (const SceneError&) {
                // A SceneError already names its place and is passed on as it is. This clause must
                // stand before the general one, since SceneError is a std::exception too and would
                // be wrapped a second time.
                throw;
            } catch (const std::exception& e) {
                fieldsAt.Fail(c.type + " rejected its fields: " + e.what());
            }
            // Can only run after the visit, when the used keys are known. The other fields are
            // already set by then; a failure undoes the whole load.
            reader.CheckAllUsed(c.type);
            // Takes a second visit because the flag is known only once "points" has been read, and
            // "loop" may have been visited before that. It is present only when the file gave no
            // "loop" itself, so an explicit value is not overridden.
            if (const auto loop = reader.sourceLoop()) {
                LoopSetter setter(*loop);
                c.component->VisitFields(setter);
            }
        }
        for (ObjectPlan& child : o.children)
            ApplyFields(child);
    }

    // Repeats the search made in PlanBindings, since applying the fields may have changed what the
    // component offers and no pointer was kept from then.
    void Bind(const BindingPlan& b) {
        Component& source = ComponentById(b.eventId);
        Component& target = ComponentById(b.callId);
        EventFinder events(b.eventName);
        source.VisitFields(events);
        MethodFinder methods(b.methodName);
        target.VisitFields(methods);
        if (!events.found || !methods.found)
            b.at.Fail("the event or the method went away while the scene was built");
        // The handler holds the target weakly: once it is destroyed the binding is silent.
        // Its errors are reported like any callback's and never reach the event's raiser.
        std::weak_ptr<Component> weak = target.weak_from_this();
        // The function and the method name are captured by copy: the finder and the binding plan
        // are gone when the event is raised after loading.
        events.found->Add(&target, b.methodName,
                          [weak, call = methods.found, method = b.methodName] {
                              const auto t = weak.lock();
                              // Two cases are tested: lock gives null when the component has been
                              // freed, and isAlive is false when it was destroyed but something
                              // still holds it.
                              if (!t || !t->isAlive())
                                  return;
                              t->engine().Guard(*t, method, [&call] { call(); });
                          });
    }

    Scene& scene_;
    const ComponentRegistry& registry_;
    const TextureLoader& textureLoader_;
    const AssetSource& assets_;
    const std::string& file_;
    // Fixed once planning is over; ids_ points into it, and Object walks it to resolve paths.
    std::vector<ObjectPlan> roots_;
    // Kept apart from ids_ because duplicates must be found during planning, when the plans do not
    // have their final addresses yet.
    std::map<std::string, std::string> idPlaces_;
    std::map<std::string, ComponentPlan*> ids_;
    std::map<std::string, TextureRef> textures_;
    std::vector<BindingPlan> bindings_;
    // Belongs to this load alone, so the counts of one scene do not carry over to the next.
    SceneBudget budget_;
};

// The scene file must be a regular file, like every file it names: a FIFO would block.
std::string ReadText(const std::filesystem::path& file) {
    try {
        return ReadBoundedFile(file, SceneBudget::kMaxFileBytes);
    } catch (const BoundedFileError& e) {
        // The exception says only that the file is too large, so the smallest refused size,
        // 16,777,217 bytes, is passed to get the same kind of reason as for oversized text.
        throw SceneError(file.string(), "",
                         e.tooLarge() ? SceneBudget::FileTooLarge(SceneBudget::kMaxFileBytes + 1)
                                      : std::string(e.what()));
    }
}

} // namespace

SceneLoader::SceneLoader(const ComponentRegistry& registry, TextureLoader textureLoader)
    : registry_(registry), textureLoader_(std::move(textureLoader)) {}

// The common end of all three ways to load. name serves only for messages, and a new Build for
// each call keeps loads independent of one another.
std::vector<SceneObject*> SceneLoader::LoadText(Scene& scene, std::string_view text,
                                                const std::string& name,
                                                const AssetSource& assets) const {
    Build build(scene, registry_, textureLoader_, assets, name);
    return build.Run(text);
}

// Assets named in the scene are looked up relative to the folder of the scene file, not the
// working directory.
std::vector<SceneObject*> SceneLoader::LoadFile(Scene& scene,
                                                const std::filesystem::path& file) const {
    const std::string text = ReadText(file);
    std::filesystem::path folder = file.parent_path();
    // A bare file name such as "scene.json" has an empty parent path; "." makes that the current
    // folder.
    if (folder.empty())
        folder = ".";
    return LoadText(scene, text, file.string(), AssetSource(folder));
}

// The name passed on is marked "(embedded)", so an error cannot be mistaken for one in a file on
// disk.
std::vector<SceneObject*> SceneLoader::LoadEmbedded(Scene& scene,
                                                    std::string_view assetPath) const {
    const std::string name = std::string(assetPath) + " (embedded)";
    const auto bytes = FindAsset(assetPath);
    if (!bytes)
        throw SceneError(name, "", "no such embedded scene");
    // A view of the asset's bytes without a copy; it is used only during the call below.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return LoadText(scene, text, name, AssetSource());
}

} // namespace wp
