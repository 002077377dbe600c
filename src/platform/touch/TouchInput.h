// The touch package: class-wide finger-down and finger-up events, raised at the start of
// every frame from the engine's touches (and the primary mouse button, as a finger). Knows
// nothing of the engine that owns it.
#pragma once

#include "platform/event/Event.h"
#include "platform/touch/Input.h"

#include <glm/vec2.hpp>

#include <vector>

namespace wp {

struct Finger {
    int index = 0;                  // touch finger id; -1 for the mouse
    glm::vec2 screenPosition{0.0f}; // pixels, origin bottom left
    glm::vec2 startScreenPosition{0.0f};
    float startTime = 0; // real time when it went down
    bool up = false;     // lifted this frame
};

class TouchInput {
public:
    static Event<const Finger&> OnFingerDown;
    static Event<const Finger&> OnFingerUp;

    // The mouse's primary button acts as a finger while no touch is down.
    bool simulateWithMouse = true;

    const std::vector<Finger>& fingers() const { return fingers_; }

    // Engine: compare this frame's touches with the fingers known and raise the events
    // through guard; nowSeconds is the real time since start-up.
    void Update(const Input& input, float nowSeconds, const EventGuard& guard);

private:
    std::vector<Finger> fingers_;
};

} // namespace wp
