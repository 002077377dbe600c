// A scripted list of host and input events applied frame by frame: preference edits,
// custom events, visibility and size, screen changes, taps and fingers, keys, motion
// sensors and clock shifts. Read from a JSON array; see assets/scenes/README.md.
// Knows the engine and the session only, never a window or GL.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wp {

class Session;

class EventScript {
public:
    // The bounds of an events file, so that no file can make a run take memory or time
    // without limit (documented in assets/scenes/README.md).
    static constexpr std::uintmax_t kMaxFileBytes = 4u << 20;
    // Touches are looked up one by one each frame, as a device reports a handful.
    static constexpr std::size_t kMaxFingersDown = 32;

    // Throws std::runtime_error "<file>: event <index>: <reason>" (or "<file>: <json error>").
    static EventScript Load(const std::filesystem::path& file);
    static EventScript Parse(std::string_view json, const std::string& name);

    // Applies every event whose frame == frameIndex, in file order; frameIndex is the number of
    // frames already run (0 = before the first frame). Call once per frame before Session::Step.
    void ApplyDue(std::int64_t frameIndex, Session& session);
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

    // What one entry does.
    struct Preference {
        std::string key;
        // nullopt: remove the key.
        std::optional<std::variant<std::string, bool, std::int32_t>> value;
    };
    struct Custom {
        std::string name, data;
    };
    struct Visibility {
        bool visible;
    };
    struct DesiredSize {
        int width, height;
    };
    struct ScreenChange {
        int width, height;
        std::optional<std::string> orientation; // nullopt: follows the aspect
    };
    struct Tap {
        glm::vec2 position;
    };
    struct FingerDown {
        int id;
        std::optional<glm::vec2> position; // nullopt: the middle of the screen
    };
    struct FingerUp {
        int id;
        std::optional<glm::vec2> position; // nullopt: where the finger is
    };
    struct Key {
        int code;
        enum class Action { Press, Hold, Release } action;
    };
    struct RotationRate {
        glm::vec3 radiansPerSecond;
    };
    struct Acceleration {
        glm::vec3 g;
    };
    struct ClockShift {
        double seconds;
    };
    using Action = std::variant<Preference, Custom, Visibility, DesiredSize, ScreenChange, Tap,
                                FingerDown, FingerUp, Key, RotationRate, Acceleration, ClockShift>;

private:
    struct Entry {
        std::int64_t frame;
        Action action;
    };
    void Apply(const Action& action, Session& session);

    std::vector<Entry> events_;        // in file order
    std::vector<std::size_t> byFrame_; // indices into events_, by frame then file order
    struct Release {
        std::int64_t frame;
        glm::vec2 position;
    };
    std::vector<Release> releases_;                  // taps whose button goes up in a later frame
    std::vector<std::pair<int, glm::vec2>> fingers_; // fingers down: id and last position
};

} // namespace wp
