/*
 * Compares the frame's touches with fingers_ and raises an event for each finger that goes down or
 * up, with mouse button 0 as finger -1. A lifted finger stays listed with up set until the next
 * Update drops it. Phases and button presses come from Input::BeginFrame, so Update belongs after
 * it in a frame.
 */
#include "platform/touch/TouchInput.h"

#include <algorithm>

namespace wp {

Event<const Finger&> TouchInput::OnFingerDown;
Event<const Finger&> TouchInput::OnFingerUp;

void TouchInput::Update(const Input& input, float nowSeconds, const EventGuard& guard) {
    std::erase_if(fingers_, [](const Finger& f) { return f.up; });

    auto find = [this](int index) -> Finger* {
        for (auto& f : fingers_) {
            if (f.index == index)
                return &f;
        }
        return nullptr;
    };
    auto down = [&](int index, glm::vec2 p) {
        fingers_.push_back({index, p, p, nowSeconds, false});
        // Handlers get a copy, so their reference does not point into fingers_, whose elements
        // move when it grows.
        const Finger copy = fingers_.back();
        guard("finger down", [&] { OnFingerDown.Raise(copy); });
    };
    auto up = [&](Finger& f, glm::vec2 p) {
        f.screenPosition = p;
        f.up = true;
        const Finger copy = f;
        guard("finger up", [&] { OnFingerUp.Raise(copy); });
    };

    for (const Touch& t : input.touches()) {
        Finger* f = find(t.fingerId);
        if (t.phase == TouchPhase::Began && !f) {
            down(t.fingerId, t.position);
        } else if (f && (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)) {
            up(*f, t.position);
        } else if (f) {
            f->screenPosition = t.position;
        }
    }
    // A finger whose touch vanished without an end still goes up.
    for (auto& f : fingers_) {
        // The mouse finger has no touch and would otherwise be lifted here at once.
        if (f.index < 0 || f.up)
            continue;
        const bool present = std::any_of(input.touches().begin(), input.touches().end(),
                                         [&](const Touch& t) { return t.fingerId == f.index; });
        if (!present)
            up(f, f.screenPosition);
    }
    if (simulateWithMouse) {
        Finger* mouse = find(-1);
        // Only one branch runs per Update, so a click within one frame raises down now and up in
        // the next.
        if (!mouse && input.GetMouseButtonDown(0) && input.touchCount() == 0) {
            down(-1, input.mousePosition());
        } else if (mouse && !mouse->up && !input.GetMouseButton(0)) {
            up(*mouse, input.mousePosition());
        } else if (mouse) {
            mouse->screenPosition = input.mousePosition();
        }
    }
}

} // namespace wp
