// Touches, mouse, keys and motion sensors as the components read them during a frame.
// The host injects events at any time; they take effect when the next frame begins.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace wp {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f}; // pixels, origin bottom left
    TouchPhase phase = TouchPhase::Began;
};

namespace keys {
constexpr int kEscape = 27;
constexpr int kMenu = 319;
} // namespace keys

struct Gyroscope {
    bool enabled = false;
    glm::vec3 rotationRateUnbiased{0.0f}; // radians per second about the device axes
};

class Input {
public:
    // Read during a frame.
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int index) const { return touches_.at(static_cast<std::size_t>(index)); }
    const std::vector<Touch>& touches() const { return touches_; }
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButton(int button) const;
    glm::vec2 mousePosition() const { return mousePosition_; }
    bool GetKeyDown(int keyCode) const { return keysDown_.count(keyCode) > 0; }
    bool GetKey(int keyCode) const { return keysHeld_.count(keyCode) > 0; }

    // Sensors. Whether the device has a gyroscope is the host's to say.
    bool gyroscopeAvailable() const { return gyroscopeAvailable_; }
    Gyroscope& gyro() { return gyro_; }
    const Gyroscope& gyro() const { return gyro_; }
    glm::vec3 acceleration() const { return acceleration_; } // units of standard gravity

    // Injection by the host (or a test).
    void SetGyroscopeAvailable(bool available) { gyroscopeAvailable_ = available; }
    void SetRotationRate(glm::vec3 radiansPerSecond) {
        gyro_.rotationRateUnbiased = radiansPerSecond;
    }
    void SetAcceleration(glm::vec3 g) { acceleration_ = g; }
    void TouchDown(int fingerId, glm::vec2 position);
    void TouchMove(int fingerId, glm::vec2 position);
    void TouchUp(int fingerId, glm::vec2 position);
    void MouseDown(int button, glm::vec2 position);
    void MouseUp(int button, glm::vec2 position);
    void MouseMove(glm::vec2 position);
    void KeyDown(int keyCode);
    void KeyUp(int keyCode);

    // Engine: apply queued events for the frame that begins. A touch changes phase at most
    // once per frame, so a tap that begins and ends between two frames is seen as Began,
    // then Ended in the next frame. A key pressed and released between two frames still
    // reads as down in the frame.
    void BeginFrame();

private:
    enum class Kind {
        TouchDown,
        TouchMove,
        TouchUp,
        MouseDown,
        MouseUp,
        MouseMove,
        KeyDown,
        KeyUp
    };
    struct Pending {
        Kind kind;
        int code;
        glm::vec2 position;
    };
    Touch* FindTouch(int fingerId);

    std::vector<Touch> touches_;
    std::deque<Pending> pending_;
    std::vector<Pending> later_; // BeginFrame's: events left for the next frame
    std::vector<int> changed_;   // BeginFrame's: fingers that changed phase this frame
    std::set<int> keysDown_, keysHeld_;
    std::uint32_t mouseDown_ = 0, mouseHeld_ = 0;
    glm::vec2 mousePosition_{0.0f};
    bool gyroscopeAvailable_ = false;
    Gyroscope gyro_;
    glm::vec3 acceleration_{0.0f, -1.0f, 0.0f};
};

} // namespace wp
