// The path walker: moves its object along a spline over a travel time, trip after trip,
// and raises onPathCompleted at the end of every trip.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/spline/Spline.h"

namespace wp {

enum class WalkerMode { Once, Loop, PingPong };

class SplineWalker : public Component {
    WP_COMPONENT(SplineWalker)
public:
    Ref<Spline> spline;
    float travelTime = 10; // seconds per trip
    WalkerMode mode = WalkerMode::Loop;
    bool lookForward = false;
    float progress = 0; // 0..1 along the current trip
    bool goingForward = true;
    Event<> onPathCompleted;

    void OnUpdate() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
