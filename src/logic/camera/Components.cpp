/*
 * Registers the camera components, each with a visitor that exposes its class-wide fields by name.
 */
#include "camera/Components.h"

#include "camera/CameraGyroRot.h"
#include "camera/RotateSinCos.h"
#include "platform/engine/ComponentRegistry.h"

namespace wp {

void RegisterCameraComponents(ComponentRegistry& registry) {
    registry.Register<CameraGyroRot>([](FieldVisitor& v) {
        VisitRef(v, "_instance", CameraGyroRot::_instance);
        v.Visit("initialized", CameraGyroRot::initialized);
    });
    registry.Register<RotateSinCos>([](FieldVisitor& v) {
        VisitRef(v, "_instance", RotateSinCos::_instance);
        // The sway belongs to the class, so RotateSinCos::VisitFields leaves it out and it is
        // visited here.
        v.Visit("rot", RotateSinCos::rot);
    });
}

} // namespace wp
