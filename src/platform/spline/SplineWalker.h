// The path walker: moves its object along a spline over a travel time, trip after trip,
// and raises onPathCompleted at the end of every trip.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/event/Event.h"
#include "platform/spline/Spline.h"

namespace wp {

// Once: one trip, then stand at its end. Loop: every trip starts again at the start,
// carrying the overshoot. PingPong: every trip turns back the way it came.
enum class WalkerMode { Once, Loop, PingPong };

// Every frame the walker advances by deltaTime / travelTime of a trip, puts its object at
// the spline's world point for progress and, at the end of a trip, raises onPathCompleted
// after the object is placed. A trip never takes less than one frame: with a travel time
// of zero or less (or not a number), or one shorter than the frame, each frame completes
// exactly one trip and the walker lands on the trip's end without overshoot, so a handler
// that sets a sane travel time gets a walker that goes on normally. A frame with no time
// (paused) moves nothing. Without a spline the walker does nothing.
class SplineWalker : public Component {
    WP_COMPONENT(SplineWalker)
public:
    Ref<Spline> spline;
    float travelTime = 10; // seconds per trip; a change keeps the current progress
    WalkerMode mode = WalkerMode::Loop;
    bool lookForward = false; // turn the object's forward along the direction of travel
    float progress = 0;       // where the object is on the spline, 0..1 (clamped, NaN as 0)
    bool goingForward = true; // false: trips run from 1 back to 0
    Event<> onPathCompleted;

    void OnUpdate() override;
    void VisitFields(FieldVisitor& v) override;

private:
    // Advances progress by one frame; true when a trip ended in it.
    bool Advance(float deltaSeconds);
};

} // namespace wp
