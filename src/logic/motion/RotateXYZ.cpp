#include "motion/RotateXYZ.h"

#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"

namespace wp {

void RotateXYZ::OnUpdate() {
    rotateV = {rotX, rotY, rotZ};
    // Per frame on purpose: the spin follows the frame rate the governor sets.
    sceneObject().Rotate(rotateV);
}

void RotateXYZ::VisitFields(FieldVisitor& v) {
    v.Visit("rotX", rotX);
    v.Visit("rotY", rotY);
    v.Visit("rotZ", rotZ);
    v.Visit("rotateV", rotateV);
}

} // namespace wp
