// Billboards turn to the main camera after all per-frame updates, in both modes.
#include "motion/BillboardSprite.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>

namespace wp {
namespace {

// Places a camera and sprites in a scene, steps the engine and compares the sprite's world
// rotation or axes with what the camera dictates. With alignNotLook set, a sprite takes over the
// camera's orientation and its own position does not matter; otherwise its forward axis points at
// the camera's position. Axes are compared per component with a small tolerance, because they come
// out of rotation arithmetic.
void ExpectVecNear(const glm::vec3& actual, const glm::vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

class BillboardSpriteTest : public ::testing::Test {
protected:
    BillboardSpriteTest() { engine.time().SetFixedStep(1.0f / 60.0f); }

    SceneObject* AddCamera(const glm::vec3& at) {
        SceneObject* o = engine.scene().CreateObject("camera");
        o->AddComponent<Camera>();
        o->SetLocalPosition(at);
        return o;
    }
    SceneObject* AddSprite(const glm::vec3& at, bool alignNotLook) {
        SceneObject* o = engine.scene().CreateObject("sprite");
        o->SetLocalPosition(at);
        // An arbitrary starting turn, so a sprite that was never updated cannot pass for one that
        // faces the camera.
        o->SetLocalRotation(EulerDegrees({20, 70, 5}));
        o->AddComponent<BillboardSprite>()->alignNotLook = alignNotLook;
        return o;
    }

    Engine engine;
};

TEST_F(BillboardSpriteTest, AlignTakesTheCameraDirectionWhereverTheSpriteIs) {
    AddCamera({0, 0, -10});
    for (glm::vec3 at : {glm::vec3(3, 2, 5), glm::vec3(-8, 0, 1)}) {
        SceneObject* sprite = AddSprite(at, true);
        engine.Step(0);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1. The camera is unturned, which makes the identity the expected result.
        EXPECT_NEAR(std::abs(glm::dot(sprite->rotation(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-5f);
    }
}

TEST_F(BillboardSpriteTest, AlignFollowsTheCameraMovedInTheSameFrame) {
    SceneObject* camera = AddCamera({0, 0, -10});
    SceneObject* sprite = AddSprite({0, 0, 0}, true);
    engine.Step(0);
    camera->SetLocalRotation(EulerDegrees({0, 30, 0}));
    // The turn was set just before this step, and the sprite must show it now, not one frame late.
    engine.Step(0);
    ExpectVecNear(sprite->forward(), camera->forward());
}

TEST_F(BillboardSpriteTest, LookTurnsTheForwardAxisToTheCameraWithUpKeptUp) {
    AddCamera({0, 0, 0});
    SceneObject* sprite = AddSprite({5, 0, 0}, false);
    engine.Step(0);
    // From (5, 0, 0) to the camera at the origin the direction is (-5, 0, 0), of unit length (-1,
    // 0, 0).
    ExpectVecNear(sprite->forward(), {-1, 0, 0});
    ExpectVecNear(sprite->up(), {0, 1, 0});
}

TEST_F(BillboardSpriteTest, WithoutACameraTheSpriteStaysAsAuthored) {
    SceneObject* sprite = AddSprite({1, 1, 1}, true);
    const glm::quat authored = sprite->rotation();
    engine.Step(0);
    engine.Step(0);
    // Exact equality, since nothing may be written at all. The empty log shows that a missing
    // camera is a normal state and not reported.
    EXPECT_EQ(sprite->rotation(), authored);
    EXPECT_TRUE(engine.log().lines().empty());
}

} // namespace
} // namespace wp
