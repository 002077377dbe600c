// The base of everything drawn: a component with a world-space bounding box.
#pragma once

#include "platform/engine/Bounds.h"
#include "platform/engine/Component.h"

namespace wp {

class Renderer : public Component {
public:
    // The world-space box that holds what this renderer draws.
    virtual Bounds bounds() const = 0;
    int sortingOrder = 0; // higher draws later
};

} // namespace wp
