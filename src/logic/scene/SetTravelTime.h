// Sits on the active group and gives its path walker a random whole-second travel time
// each time SetTime runs (the scene binds it to the walker's trip-completed event).
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

#include <cstdint>

namespace wp {

class SplineWalker;

class SetTravelTime : public Component {
    WP_COMPONENT(SetTravelTime)
public:
    Ref<SplineWalker> script; // the path walker on this object, found before the first frame
    std::int32_t min = 10;    // seconds, inclusive
    std::int32_t max = 60;    // seconds, exclusive

    // travelTime = a random whole number in [min, max) (min when max <= min). Throws
    // std::runtime_error, changing nothing, while no path walker has been found.
    void SetTime();

    void OnStart() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
