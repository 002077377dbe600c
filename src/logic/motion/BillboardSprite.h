// Keeps its object turned to the main camera after all per-frame updates: parallel to the
// camera's view direction, or looking at the camera.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace wp {

class SceneObject;

class BillboardSprite : public Component {
    WP_COMPONENT(BillboardSprite)
public:
    Ref<SceneObject> MyCameraTransform; // the main camera's object, found before the first frame
    Ref<SceneObject> MyTransform;       // this object, found before the first frame
    bool alignNotLook = true;           // true: face the camera's way; false: look at the camera

    void OnStart() override;
    void OnLateUpdate() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
