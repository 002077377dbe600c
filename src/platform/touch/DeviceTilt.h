// What a host without the phone's sensors feeds the engine as the device's tilt, and how a
// host's accelerometer readings become the engine's: plain arithmetic, for every host.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace wp {

struct DeviceTilt {
    // Standard gravity, m/s^2: sensors report acceleration in m/s^2, the engine in g.
    static constexpr float kStandardGravity = 9.80665f;
    // The pointer at an edge of the window reads as a device rolled by this much gravity
    // sideways (about 33 degrees) or pitched by this much along its length; with the
    // default tilt strength at 60 frames a second that turns the camera by about 12 and
    // 9 degrees, inside the tilt ranges.
    static constexpr float kPointerRollG = 0.55f;
    static constexpr float kPointerPitchG = 0.4f;
    // The frame time the pointer's strength is tuned at.
    static constexpr float kPointerReferenceSeconds = 1.0f / 60.0f;

    // The acceleration, in g, of a device whose posture the pointer stands for: the
    // centre of the window (or no pointer) is the device held upright at rest, (0, -1, 0);
    // right tilts the view right, up tilts it up, and the edges are a strong tilt.
    // pointerPx is in window pixels, origin top left.
    //
    // A phone's accelerometer tilt grows as the frame rate falls, since the tilt camera
    // scales each reading by the frame time. The pointer stands for a posture, not for
    // that quirk, so the reading is scaled by kPointerReferenceSeconds / frameSeconds and
    // the same pointer position gives the same view at every frame rate.
    static glm::vec3 PointerAcceleration(std::optional<glm::vec2> pointerPx, glm::vec2 windowPx,
                                         float frameSeconds);

    // A sensor's m/s^2, where a device held upright reads +g along y, to the engine's g,
    // where it reads (0, -1, 0).
    static glm::vec3 AccelerometerToG(glm::vec3 metresPerSecondSquared);
};

} // namespace wp
