/*
 * Queues the host's events and replays them in order, once per frame in BeginFrame, into the
 * touch, mouse and key state that the getters read. The event methods only append to pending_, so
 * nothing they bring shows before the next BeginFrame. The down sets last one frame, the held sets
 * until the release. A down or up for a finger that already changed phase in the frame goes back
 * into the queue for the following one.
 */
#include "platform/touch/Input.h"

#include <algorithm>

namespace wp {

// The range check comes first, since shifting by a negative count or by 32 and more is undefined.
bool Input::GetMouseButtonDown(int button) const {
    return button >= 0 && button < 32 && (mouseDown_ >> button & 1u);
}
bool Input::GetMouseButton(int button) const {
    return button >= 0 && button < 32 && (mouseHeld_ >> button & 1u);
}

void Input::TouchDown(int id, glm::vec2 p) {
    pending_.push_back({Kind::TouchDown, id, p});
}
void Input::TouchMove(int id, glm::vec2 p) {
    pending_.push_back({Kind::TouchMove, id, p});
}
void Input::TouchUp(int id, glm::vec2 p) {
    pending_.push_back({Kind::TouchUp, id, p});
}
void Input::MouseDown(int b, glm::vec2 p) {
    pending_.push_back({Kind::MouseDown, b, p});
}
void Input::MouseUp(int b, glm::vec2 p) {
    pending_.push_back({Kind::MouseUp, b, p});
}
void Input::MouseMove(glm::vec2 p) {
    pending_.push_back({Kind::MouseMove, 0, p});
}
void Input::KeyDown(int code) {
    pending_.push_back({Kind::KeyDown, code, {}});
}
void Input::KeyUp(int code) {
    pending_.push_back({Kind::KeyUp, code, {}});
}

// The pointer holds only until touches_ grows or shrinks.
Touch* Input::FindTouch(int id) {
    for (auto& t : touches_) {
        if (t.fingerId == id)
            return &t;
    }
    return nullptr;
}

// Ended touches leave before the replay, so the same finger id can begin again in this frame.
void Input::BeginFrame() {
    // Touches that ended last frame leave; the others rest until moved again.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_)
        t.phase = TouchPhase::Stationary;
    keysDown_.clear();
    mouseDown_ = 0;

    // Members, so a frame without input allocates nothing.
    std::vector<int>& changed = changed_; // fingers that already changed phase this frame
    std::vector<Pending>& later = later_;
    changed.clear();
    later.clear();
    while (!pending_.empty()) {
        const Pending e = pending_.front();
        pending_.pop_front();
        const bool isTouch =
            e.kind == Kind::TouchDown || e.kind == Kind::TouchMove || e.kind == Kind::TouchUp;
        // Down, move and up queued together for one finger give Began at the moved position now
        // and Ended in the next frame.
        if (isTouch && std::find(changed.begin(), changed.end(), e.code) != changed.end()) {
            if (e.kind == Kind::TouchMove) {
                if (Touch* t = FindTouch(e.code))
                    t->position = e.position;
            } else {
                later.push_back(e);
            }
            continue;
        }
        switch (e.kind) {
        case Kind::TouchDown:
            // A repeated down for a listed finger adds no second touch, yet still uses up the
            // finger's change for this frame.
            if (!FindTouch(e.code))
                touches_.push_back({e.code, e.position, TouchPhase::Began});
            changed.push_back(e.code);
            break;
        case Kind::TouchMove:
            if (Touch* t = FindTouch(e.code)) {
                t->position = e.position;
                t->phase = TouchPhase::Moved;
                changed.push_back(e.code);
            }
            break;
        case Kind::TouchUp:
            if (Touch* t = FindTouch(e.code)) {
                t->position = e.position;
                t->phase = TouchPhase::Ended;
                changed.push_back(e.code);
            }
            break;
        case Kind::MouseDown:
            if (e.code >= 0 && e.code < 32) {
                mouseDown_ |= 1u << e.code;
                mouseHeld_ |= 1u << e.code;
            }
            mousePosition_ = e.position;
            break;
        // mouseDown_ keeps its bit, so a click that starts and ends between two frames reads as
        // down but not as held.
        case Kind::MouseUp:
            if (e.code >= 0 && e.code < 32)
                mouseHeld_ &= ~(1u << e.code);
            mousePosition_ = e.position;
            break;
        case Kind::MouseMove:
            mousePosition_ = e.position;
            break;
        case Kind::KeyDown:
            keysDown_.insert(e.code);
            keysHeld_.insert(e.code);
            break;
        case Kind::KeyUp:
            keysHeld_.erase(e.code);
            break;
        }
    }
    // Put back only after the loop: inside it, a deferred event would be deferred again and
    // pending_ would never empty.
    pending_.insert(pending_.end(), later.begin(), later.end());
}

} // namespace wp
