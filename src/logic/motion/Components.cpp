/*
 * Registers the motion components; DeviceChange also passes a statics visitor, because its fields
 * are all class-wide and its own VisitFields shows nothing.
 */
#include "motion/Components.h"

#include "motion/BillboardSprite.h"
#include "motion/DeviceChange.h"
#include "motion/ParticlesFollowBezier.h"
#include "motion/RotateXYZ.h"
#include "motion/SplineLineRenderer.h"
#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterMotionComponents(ComponentRegistry& registry) {
    registry.Register<ParticlesFollowBezier>();
    registry.Register<SplineLineRenderer>();
    registry.Register<BillboardSprite>();
    registry.Register<RotateXYZ>();
    registry.Register<DeviceChange>([](FieldVisitor& v) {
        VisitRef(v, "_instance", DeviceChange::_instance);
        v.Visit("CheckDelay", DeviceChange::CheckDelay);
        v.Visit("resolution", DeviceChange::resolution);
        // CheckForChange never stores Unknown, FaceUp or FaceDown, but the field starts as Unknown
        // and Enabled copies whatever the screen reports, so those names are needed too.
        VisitEnum(v, "orientation", DeviceChange::orientation,
                  {"Unknown", "Portrait", "PortraitUpsideDown", "LandscapeLeft", "LandscapeRight",
                   "FaceUp", "FaceDown"});
        v.Visit("isAlive", DeviceChange::isAliveFlag);
    });
}

} // namespace wp
