/*
 * Turns a JSON array into typed actions and plays them into a Session. Parse checks every entry
 * and the order of touches up front and builds an index sorted by frame, so a mistake in the file
 * stops the run before its first frame. During the run ApplyDue looks up the entries of the
 * current frame and hands each to Apply, which edits preferences, posts host events or drives the
 * input. Two lists carry state from frame to frame: taps waiting for their release and fingers
 * still down.
 */
#include "desktop/session/EventScript.h"

#include "desktop/cli/SizeText.h"

#include "content/BoundedFile.h"
#include "desktop/session/Session.h"
#include "platform/engine/Engine.h"
#include "platform/host/WallpaperHost.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

namespace wp {

namespace {

using Json = nlohmann::json;

// The reason an entry is rejected; the caller adds the file and the index.
struct EntryError {
    std::string reason;
};

// EntryError does not derive from std::exception, so it passes handlers for that and is caught in
// Parse, which knows the entry's index. Being noreturn, a call can end a function that must return
// a value.
[[noreturn]] void Reject(std::string reason) {
    throw EntryError{std::move(reason)};
}

std::string Quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// Reads the fields of one entry and checks that it holds no other.
class EntryReader {
public:
    // Keeps a reference, so the entry must outlive the reader; in Parse it belongs to the
    // document.
    explicit EntryReader(const Json& entry) : entry_(entry) {}

    // Asking for a field also marks it as allowed, even when it is absent. An optional field must
    // therefore be asked for on the path that permits it, or CheckNoOthers rejects it as unknown.
    bool Has(const char* name) {
        allowed_.insert(name);
        return entry_.contains(name);
    }
    const Json& Get(const char* name) {
        if (!Has(name))
            Reject("missing " + Quoted(name));
        return entry_.at(name);
    }

    std::string String(const char* name) {
        const Json& v = Get(name);
        if (!v.is_string())
            Reject(Quoted(name) + " must be a string");
        return v.get<std::string>();
    }
    bool Bool(const char* name) {
        const Json& v = Get(name);
        if (!v.is_boolean())
            Reject(Quoted(name) + " must be true or false");
        return v.get<bool>();
    }
    std::int64_t Integer(const char* name, std::int64_t lo, std::int64_t hi) {
        const Json& v = Get(name);
        // Non-negative integers parse as unsigned, so both forms are compared here.
        bool fits = false;
        // This test comes first because is_number_integer is also true for unsigned values. The
        // value is compared as unsigned, so 9223372036854775808 is refused instead of wrapping to
        // a negative number. A lo of 0 or less is skipped: cast to unsigned, -1 would become the
        // largest value and refuse everything.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            fits = u <= static_cast<std::uint64_t>(hi) &&
                   (lo <= 0 || u >= static_cast<std::uint64_t>(lo));
        } else if (v.is_number_integer()) {
            const auto s = v.get<std::int64_t>();
            fits = s >= lo && s <= hi;
        }
        // A number written with a fraction or exponent, such as 3.0 or 1e3, parses as floating
        // point, enters neither branch and is refused here.
        if (!fits)
            Reject(Quoted(name) + " must be an integer from " + std::to_string(lo) + " to " +
                   std::to_string(hi));
        return v.get<std::int64_t>();
    }
    // The default bounds are those of int, so the cast from 64 bits loses nothing.
    int Int(const char* name, int lo = std::numeric_limits<int>::min(),
            int hi = std::numeric_limits<int>::max()) {
        return static_cast<int>(Integer(name, lo, hi));
    }
    double Number(const char* name) {
        const Json& v = Get(name);
        if (!v.is_number())
            Reject(Quoted(name) + " must be a number");
        return v.get<double>();
    }
    float Float(const char* name) {
        // The range is checked while the value is still a double, because converting one beyond
        // float's range is undefined. 1e39 is refused, as the largest float is about 3.4e38.
        const double d = Number(name);
        if (std::abs(d) > std::numeric_limits<float>::max())
            Reject(Quoted(name) + " is too large");
        return static_cast<float>(d);
    }
    glm::vec2 Point() { return {Float("x"), Float("y")}; }
    std::optional<glm::vec2> OptionalPoint() {
        // Both names are asked for before the comparison, so an entry with only one gets this
        // message and not the one for a missing field.
        const bool x = Has("x");
        const bool y = Has("y");
        if (x != y)
            Reject("give both \"x\" and \"y\", or neither");
        if (!x)
            return std::nullopt;
        return Point();
    }
    glm::vec3 Vector() { return {Float("x"), Float("y"), Float("z")}; }

    // Call last: every field read so far is known, anything else is a typo.
    void CheckNoOthers() const {
        for (const auto& [key, value] : entry_.items()) {
            if (!allowed_.contains(key))
                Reject("unknown key " + Quoted(key));
        }
    }

private:
    const Json& entry_;
    std::set<std::string> allowed_{"frame", "type"};
};

// The same list serves the check in ReadAction, its error text and the lookup in Apply, so a name
// accepted while parsing has a value to be found when it is applied.
const std::vector<DeviceOrientation>& AllOrientations() {
    static const std::vector<DeviceOrientation> all{DeviceOrientation::Unknown,
                                                    DeviceOrientation::Portrait,
                                                    DeviceOrientation::PortraitUpsideDown,
                                                    DeviceOrientation::LandscapeLeft,
                                                    DeviceOrientation::LandscapeRight,
                                                    DeviceOrientation::FaceUp,
                                                    DeviceOrientation::FaceDown};
    return all;
}

std::string OrientationNames() {
    std::string names;
    for (const DeviceOrientation o : AllOrientations())
        names += (names.empty() ? "" : ", ") + std::string(DeviceOrientationName(o));
    return names;
}

// Settles the kind first, from "kind" or else from the JSON type of the value, then checks the
// value against it. {"key": "k", "value": 5} becomes the int 5, while kind "int" with the value
// "5" is refused.
EventScript::Preference ReadPreference(EntryReader& r) {
    EventScript::Preference p;
    p.key = r.String("key");
    if (p.key.empty())
        Reject("\"key\" must not be empty");
    const bool hasKind = r.Has("kind");
    // Leaving "value" out is what removes a key. A null value counts as present and is refused by
    // the type checks below.
    if (!r.Has("value")) {
        if (hasKind)
            Reject("\"kind\" needs a \"value\" (no value removes the key)");
        return p;
    }
    const Json& value = r.Get("value");
    std::string kind;
    if (hasKind) {
        kind = r.String("kind");
        if (kind != "string" && kind != "bool" && kind != "int")
            Reject("unknown kind " + Quoted(kind) + " (one of string, bool, int)");
    } else if (value.is_string()) {
        kind = "string";
    } else if (value.is_boolean()) {
        kind = "bool";
    } else if (value.is_number_integer()) {
        kind = "int";
    } else {
        Reject("\"value\" must be a string, true or false, or an integer");
    }
    if (kind == "string") {
        if (!value.is_string())
            Reject("\"value\" must be a string for kind string");
        p.value = value.get<std::string>();
    } else if (kind == "bool") {
        if (!value.is_boolean())
            Reject("\"value\" must be true or false for kind bool");
        p.value = value.get<bool>();
    } else {
        // Goes through the reader again for its range check, so 2147483648 is refused rather than
        // cut to 32 bits.
        p.value = static_cast<std::int32_t>(r.Int("value"));
    }
    return p;
}

EventScript::Key ReadKey(EntryReader& r) {
    using Action = EventScript::Key::Action;
    const int code = r.Int("code", 0);
    const bool down = r.Has("down");
    const bool held = r.Has("held");
    // Equal flags mean both keys or neither were given. Having asked for both, the reader knows
    // them whichever branch follows.
    if (down == held)
        Reject("give either \"down\": true (one press) or \"held\": true or false");
    if (down) {
        if (!r.Bool("down"))
            Reject("\"down\" must be true (\"held\": false releases a held key)");
        return {code, Action::Press};
    }
    return {code, r.Bool("held") ? Action::Hold : Action::Release};
}

// Each branch reads every field its type permits. A new type needs a branch here, its name in the
// final message, an alternative in EventScript::Action and a branch in Apply.
EventScript::Action ReadAction(EntryReader& r, const std::string& type) {
    if (type == "preference")
        return ReadPreference(r);
    if (type == "custom") {
        EventScript::Custom c{r.String("name"), ""};
        if (r.Has("data"))
            c.data = r.String("data");
        return c;
    }
    if (type == "visibility")
        return EventScript::Visibility{r.Bool("visible")};
    if (type == "size")
        return EventScript::DesiredSize{r.Int("width", 1, kMaxSidePx),
                                        r.Int("height", 1, kMaxSidePx)};
    if (type == "screen") {
        EventScript::ScreenChange s{r.Int("width", 1, kMaxSidePx), r.Int("height", 1, kMaxSidePx),
                                    std::nullopt};
        if (r.Has("orientation")) {
            // Kept as text and only checked here; Apply turns it into the enum value.
            s.orientation = r.String("orientation");
            const auto& all = AllOrientations();
            if (std::none_of(all.begin(), all.end(), [&](DeviceOrientation o) {
                    return *s.orientation == DeviceOrientationName(o);
                }))
                Reject("unknown orientation " + Quoted(*s.orientation) + " (one of " +
                       OrientationNames() + ")");
        }
        return s;
    }
    if (type == "tap")
        return EventScript::Tap{r.Point()};
    if (type == "finger-down" || type == "finger-up") {
        // Without an "id" the entry means finger 0, so two finger-down entries without one need a
        // finger-up between them.
        const int id = r.Has("id") ? r.Int("id", 0) : 0;
        const std::optional<glm::vec2> at = r.OptionalPoint();
        if (type == "finger-down")
            return EventScript::FingerDown{id, at};
        return EventScript::FingerUp{id, at};
    }
    if (type == "key")
        return ReadKey(r);
    if (type == "gyro")
        return EventScript::RotationRate{r.Vector()};
    if (type == "accel")
        return EventScript::Acceleration{r.Vector()};
    if (type == "clock") {
        // With 100 ns ticks, 1e11 seconds is 1e18 ticks, against a 64-bit limit of about 9.2e18.
        const double shift = r.Number("shift");
        // Ticks of 100 ns must fit in 64 bits, with room for the clock itself.
        if (std::abs(shift) > 1e11)
            Reject("\"shift\" must be within 1e11 seconds");
        return EventScript::ClockShift{shift};
    }
    Reject("unknown type " + Quoted(type) +
           " (one of preference, custom, visibility, size, screen, tap, finger-down, "
           "finger-up, key, gyro, accel, clock)");
}

std::string WithoutJsonPrefix(const std::string& what) {
    // nlohmann prefixes "[json.exception.parse_error.101] " (or out_of_range.406); the rest
    // says what and where.
    if (what.rfind("[json.exception.", 0) == 0) {
        // "[json.exception.parse_error.101] parse error at ..." becomes "parse error at ...". Text
        // without the closing "] " is returned whole.
        if (const auto end = what.find("] "); end != std::string::npos)
            return what.substr(end + 2);
    }
    return what;
}

// Reads the screen as it is at the call, so a screen event applied earlier moves the middle: 1080
// by 1920 gives (540, 960).
glm::vec2 ScreenMiddle(Engine& engine) {
    return {static_cast<float>(engine.screen().width) * 0.5f,
            static_cast<float>(engine.screen().height) * 0.5f};
}

} // namespace

EventScript EventScript::Load(const std::filesystem::path& file) {
    std::string text;
    try {
        text = ReadBoundedFile(file, kMaxFileBytes);
    } catch (const BoundedFileError& e) {
        // Rethrown as std::runtime_error with the file's name, the type StartHeadless catches and
        // reports.
        throw std::runtime_error(file.string() + ": cannot read the events file: " + e.what());
    }
    return Parse(text, file.string());
}

// Works in three passes: read the entries in file order, sort their indices by frame, then walk
// that order to check the fingers. The name only appears in messages.
EventScript EventScript::Parse(std::string_view json, const std::string& name) {
    Json doc;
    try {
        doc = Json::parse(json);
    } catch (const Json::exception& e) {
        // A parse error, or a number too large for a double (out_of_range).
        throw std::runtime_error(name + ": " + WithoutJsonPrefix(e.what()));
    }
    if (!doc.is_array())
        throw std::runtime_error(name + ": an events file is a JSON array of objects, each "
                                        "with a \"frame\" and a \"type\"");

    EventScript script;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        try {
            const Json& entry = doc[i];
            if (!entry.is_object())
                Reject("must be an object with a \"frame\" and a \"type\"");
            // A fresh reader for each entry, so the names allowed for one type do not carry over
            // to the next entry.
            EntryReader r(entry);
            const std::int64_t frame =
                r.Integer("frame", 0, std::numeric_limits<std::int64_t>::max());
            const std::string type = r.String("type");
            Action action = ReadAction(r, type);
            r.CheckNoOthers();
            script.events_.push_back({frame, std::move(action)});
        } catch (const EntryError& e) {
            // The index counts from 0 in file order, so a fault in the third entry is reported as
            // event 2.
            throw std::runtime_error(name + ": event " + std::to_string(i) + ": " + e.reason);
        }
    }

    // Sorting indices leaves events_ in file order, so the finger check can still name an entry by
    // its place in the file. Frames 5, 0, 5 give the order 1, 0, 2; the stable sort keeps entry 0
    // ahead of entry 2, as both fall on frame 5.
    script.byFrame_.resize(script.events_.size());
    for (std::size_t i = 0; i < script.byFrame_.size(); ++i)
        script.byFrame_[i] = i;
    std::stable_sort(script.byFrame_.begin(), script.byFrame_.end(),
                     [&](std::size_t a, std::size_t b) {
                         return script.events_[a].frame < script.events_[b].frame;
                     });

    // Fingers are checked in the order they will happen, so a lift without a touch, or a
    // second touch of a finger already down, is caught before the run.
    std::set<int> down;
    for (const std::size_t i : script.byFrame_) {
        const Action& a = script.events_[i].action;
        std::string reason;
        // insert reports false for a finger already down. A finger that was added goes on to the
        // count test, which fails at the 33rd held at once, and erase returns 0 for a lift of a
        // finger that is not down. Taps use the mouse button and do not count.
        if (const auto* d = std::get_if<FingerDown>(&a); d && !down.insert(d->id).second)
            reason = "finger " + std::to_string(d->id) + " is already down";
        else if (down.size() > kMaxFingersDown)
            reason = "more than " + std::to_string(kMaxFingersDown) +
                     " fingers down at once, the most a touch screen reports";
        else if (const auto* u = std::get_if<FingerUp>(&a); u && down.erase(u->id) == 0)
            reason = "finger " + std::to_string(u->id) + " is not down";
        if (!reason.empty())
            throw std::runtime_error(name + ": event " + std::to_string(i) + ": " + reason);
    }
    return script;
}

// Events are matched by equal frame, so frameIndex has to take every value in turn: the events of
// a skipped index are never applied. A waiting release also goes out at a later index.
void EventScript::ApplyDue(std::int64_t frameIndex, Session& session) {
    Input& input = session.engine().input();
    // A tap's button goes up one frame after it went down, as a user's finger does.
    std::erase_if(releases_, [&](const Release& r) {
        if (r.frame > frameIndex)
            return false;
        input.MouseUp(0, r.position);
        return true;
    });

    // byFrame_ is sorted by frame, so a binary search finds the first entry not before frameIndex.
    // With frames 0, 5, 5 and index 5 it lands on the second entry and the loop applies two; with
    // index 3 it lands there too and the loop ends at once.
    const auto first = std::lower_bound(
        byFrame_.begin(), byFrame_.end(), frameIndex,
        [this](std::size_t i, std::int64_t frame) { return events_[i].frame < frame; });
    for (auto it = first; it != byFrame_.end() && events_[*it].frame == frameIndex; ++it) {
        const Action& action = events_[*it].action;
        Apply(action, session);
        if (std::holds_alternative<Tap>(action))
            releases_.push_back({frameIndex + 1, std::get<Tap>(action).position});
    }
}

void EventScript::Apply(const Action& action, Session& session) {
    Engine& engine = session.engine();
    WallpaperHost& host = session.host();
    Input& input = engine.input();

    // A linear search is enough, as Parse allows no more than kMaxFingersDown fingers at a time.
    const auto fingerAt = [this](int id) {
        return std::find_if(fingers_.begin(), fingers_.end(),
                            [id](const auto& f) { return f.first == id; });
    };

    // Each branch is compiled only for its own type, and there is no final else: an alternative of
    // Action without a branch here would compile and do nothing.
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Preference>) {
                // One edit a change, as the settings screen makes it.
                PreferenceStore& store = host.preferences();
                store.StartEditing();
                if (!a.value) {
                    store.Remove(a.key);
                } else if (const auto* s = std::get_if<std::string>(&*a.value)) {
                    store.SetString(a.key, *s);
                } else if (const auto* b = std::get_if<bool>(&*a.value)) {
                    store.SetBool(a.key, *b);
                } else {
                    store.SetInt(a.key, std::get<std::int32_t>(*a.value));
                }
                store.FinishEditing();
                // Posted after the edit is finished, so whoever handles the change can read the
                // new value from the store.
                host.PostPreferenceChanged(a.key);
            } else if constexpr (std::is_same_v<T, Custom>) {
                host.PostCustomEvent(a.name, a.data);
            } else if constexpr (std::is_same_v<T, Visibility>) {
                host.PostVisibilityChanged(a.visible);
            } else if constexpr (std::is_same_v<T, DesiredSize>) {
                host.PostDesiredSizeChanged(a.width, a.height);
            } else if constexpr (std::is_same_v<T, ScreenChange>) {
                // SetScreen derives the orientation from the aspect, portrait when the height is
                // at least the width, so a named orientation has to be set after it to last.
                session.SetScreen({a.width, a.height});
                if (a.orientation) {
                    for (const DeviceOrientation o : AllOrientations()) {
                        if (*a.orientation == DeviceOrientationName(o))
                            engine.screen().orientation = o;
                    }
                }
            } else if constexpr (std::is_same_v<T, Tap>) {
                // Only the press happens here; ApplyDue queues the release for the next frame.
                input.MouseDown(0, a.position);
            } else if constexpr (std::is_same_v<T, FingerDown>) {
                const glm::vec2 p = a.position.value_or(ScreenMiddle(engine));
                input.TouchDown(a.id, p);
                // Remembered so that a lift without a position ends where the finger went down.
                fingers_.emplace_back(a.id, p);
            } else if constexpr (std::is_same_v<T, FingerUp>) {
                const auto it = fingerAt(a.id);
                // The position in the entry comes first, then the remembered one, then the middle
                // of the screen. It is copied out before the finger's record is erased below.
                const glm::vec2 p =
                    a.position.value_or(it != fingers_.end() ? it->second : ScreenMiddle(engine));
                input.TouchUp(a.id, p);
                if (it != fingers_.end())
                    fingers_.erase(it);
            } else if constexpr (std::is_same_v<T, Key>) {
                // Press passes both tests and so sends down and up within one frame; Hold sends
                // only the down and Release only the up.
                if (a.action != Key::Action::Release)
                    input.KeyDown(a.code);
                if (a.action != Key::Action::Hold)
                    input.KeyUp(a.code);
            } else if constexpr (std::is_same_v<T, RotationRate>) {
                input.SetRotationRate(a.radiansPerSecond);
            } else if constexpr (std::is_same_v<T, Acceleration>) {
                input.SetAcceleration(a.g);
            } else if constexpr (std::is_same_v<T, ClockShift>) {
                // Rounds to the nearest whole tick: 1.5 seconds is 15000000 ticks of 100 ns. The
                // bound in ReadAction keeps the product within the range of llround.
                engine.time().ShiftWallClock(
                    TimeSpan{std::llround(a.seconds * static_cast<double>(kTicksPerSecond))});
            }
        },
        action);
}

} // namespace wp
