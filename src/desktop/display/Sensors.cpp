/*
 * Opens at most one gyroscope and one accelerometer through SDL and passes their readings to Input
 * once a frame. Which device opened decides the path: Announce reports the gyroscope, and Feed
 * turns to the pointer for acceleration only when neither sensor is open.
 */
#include "desktop/display/Sensors.h"

#include "platform/touch/DeviceTilt.h"
#include "platform/touch/Input.h"

#include <SDL.h>

namespace wp {

Sensors::Sensors() {
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        const SDL_SensorType type = SDL_SensorGetDeviceType(i);
        // A device that fails to open leaves the field null, so a later one of the same type is
        // still tried.
        if (type == SDL_SENSOR_GYRO && !gyroscope_)
            gyroscope_ = SDL_SensorOpen(i);
        else if (type == SDL_SENSOR_ACCEL && !accelerometer_)
            accelerometer_ = SDL_SensorOpen(i);
    }
}

// Must run while SDL's sensor subsystem is still up, so before SDL_Quit.
Sensors::~Sensors() {
    if (gyroscope_)
        SDL_SensorClose(gyroscope_);
    if (accelerometer_)
        SDL_SensorClose(accelerometer_);
}

void Sensors::Announce(Input& input) const {
    input.SetGyroscopeAvailable(hasGyroscope());
}

void Sensors::Feed(Input& input, std::optional<glm::vec2> pointerPx, glm::vec2 windowPx,
                   float frameSeconds) const {
    float data[3] = {0, 0, 0};
    if (gyroscope_) {
        // A switched-off gyroscope reports no motion, as on a phone.
        if (input.gyro().enabled && SDL_SensorGetData(gyroscope_, data, 3) == 0)
            input.SetRotationRate({data[0], data[1], data[2]});
        else
            input.SetRotationRate(glm::vec3(0.0f));
    }
    if (accelerometer_) {
        // A failed read passes nothing on for this frame, whereas a failed gyroscope read above
        // reports zero rotation.
        if (SDL_SensorGetData(accelerometer_, data, 3) == 0)
            input.SetAcceleration(AccelerometerToG({data[0], data[1], data[2]}));
    } else if (!gyroscope_) {
        input.SetAcceleration(PointerAcceleration(pointerPx, windowPx, frameSeconds));
    }
}

glm::vec3 Sensors::PointerAcceleration(std::optional<glm::vec2> pointerPx, glm::vec2 windowPx,
                                       float frameSeconds) {
    return DeviceTilt::PointerAcceleration(pointerPx, windowPx, frameSeconds);
}

glm::vec3 Sensors::AccelerometerToG(glm::vec3 metresPerSecondSquared) {
    return DeviceTilt::AccelerometerToG(metresPerSecondSquared);
}

} // namespace wp
