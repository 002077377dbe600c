// The frame-time overlay: a smoothed frame time shown as "16.7 ms (60 fps)" in the top
// left corner; with fpsbool on it also pins the frame-rate target to fps.
#pragma once

#include "platform/engine/Component.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace wp {

class Fps : public Component {
    WP_COMPONENT(Fps)
public:
    glm::vec3 gyro{0.0f};   // not used
    float deltaTime = 0.0f; // smoothed frame time, seconds
    std::int32_t fps = 60;  // frame-rate target to pin
    bool fpsbool = true;    // pin the frame-rate target to fps

    // Writes the readout for a smoothed frame time into out (reusing its storage), with
    // the decimal separator of the current global locale.
    static void FormatReadout(float deltaSeconds, std::string& out);

    void OnStart() override;
    void OnUpdate() override;
    void OnGui() override;
    void VisitFields(FieldVisitor& v) override;

private:
    std::string text_; // reused every GUI pass
};

} // namespace wp
