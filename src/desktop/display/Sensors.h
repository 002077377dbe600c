// The device's motion sensors for the engine: the gyroscope and accelerometer that SDL
// reports, or, with neither, the pointer over the window standing in for the device tilt.
// Needs SDL's sensor subsystem; the pointer mapping itself is plain arithmetic.
#pragma once

#include "platform/touch/DeviceTilt.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

struct _SDL_Sensor;

namespace wp {

class Input;

class Sensors {
public:
    // The pointer's and the accelerometer's mapping: see DeviceTilt.
    static constexpr float kStandardGravity = DeviceTilt::kStandardGravity;
    static constexpr float kPointerRollG = DeviceTilt::kPointerRollG;
    static constexpr float kPointerPitchG = DeviceTilt::kPointerPitchG;
    static constexpr float kPointerReferenceSeconds = DeviceTilt::kPointerReferenceSeconds;

    // Opens the first gyroscope and the first accelerometer SDL knows; SDL's sensor
    // subsystem must be initialised.
    Sensors();
    ~Sensors();
    Sensors(const Sensors&) = delete;
    Sensors& operator=(const Sensors&) = delete;

    bool hasGyroscope() const { return gyroscope_ != nullptr; }
    bool hasAccelerometer() const { return accelerometer_ != nullptr; }
    bool usesPointer() const { return !hasGyroscope() && !hasAccelerometer(); }

    // Tells the engine whether the device has a gyroscope. Before the first frame: the
    // tilt camera picks its path once.
    void Announce(Input& input) const;

    // This frame's readings. pointerPx is the pointer in window pixels (origin top left),
    // or nullopt when it is outside the window; frameSeconds is the step the coming frame
    // will take.
    void Feed(Input& input, std::optional<glm::vec2> pointerPx, glm::vec2 windowPx,
              float frameSeconds) const;

    // DeviceTilt's, for this host.
    static glm::vec3 PointerAcceleration(std::optional<glm::vec2> pointerPx, glm::vec2 windowPx,
                                         float frameSeconds);
    static glm::vec3 AccelerometerToG(glm::vec3 metresPerSecondSquared);

private:
    _SDL_Sensor* gyroscope_ = nullptr;
    _SDL_Sensor* accelerometer_ = nullptr;
};

} // namespace wp
