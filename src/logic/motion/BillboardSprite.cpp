#include "motion/BillboardSprite.h"

#include "platform/engine/Camera.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"

namespace wp {

void BillboardSprite::OnStart() {
    MyTransform = &sceneObject();
    // A scene without a main camera at this point leaves the sprite as authored: there is
    // nothing to follow, and searching again every frame would cost a scene walk each.
    Camera* camera = Camera::main();
    MyCameraTransform = camera ? &camera->sceneObject() : nullptr;
}

void BillboardSprite::OnLateUpdate() {
    SceneObject* self = MyTransform.get();
    const SceneObject* camera = MyCameraTransform.get();
    if (!self || !camera)
        return;
    if (alignNotLook)
        self->SetForward(camera->forward());
    else
        self->LookAt(camera->position(), {0.0f, 1.0f, 0.0f});
}

void BillboardSprite::VisitFields(FieldVisitor& v) {
    v.Visit("MyCameraTransform", MyCameraTransform);
    v.Visit("MyTransform", MyTransform);
    v.Visit("alignNotLook", alignNotLook);
}

} // namespace wp
