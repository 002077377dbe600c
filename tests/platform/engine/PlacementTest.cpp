#include "platform/engine/Engine.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace wp {
namespace {

void ExpectVec(const glm::vec3& a, const glm::vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(PlacementTest, EulerAppliesZThenXThenY) {
    struct Case {
        glm::vec3 euler, in, out;
    };
    const Case cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},  // yaw turns forward to the right
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}}, // pitch tips forward down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},  // roll turns right to up
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}}, // x first, then y
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}}, // z first: right -> up, y leaves up alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectVec(EulerDegrees(c.euler) * c.in, c.out);
    }
}

TEST(PlacementTest, EulerRoundTrips) {
    const glm::vec3 e(10, 20, 30);
    const glm::quat q = EulerDegrees(e);
    const glm::quat back = EulerDegrees(ToEulerDegrees(q));
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-6f);
    ExpectVec(ToEulerDegrees(q), e, 1e-3f);
}

TEST(PlacementTest, WorldPlacementFollowsParent) {
    Engine engine;
    SceneObject* parent = engine.scene().CreateObject("p");
    SceneObject* child = engine.scene().CreateObject("c", parent);
    parent->SetLocalPosition({1, 0, 0});
    parent->SetLocalRotation(EulerDegrees({0, 90, 0}));
    parent->SetLocalScale({2, 2, 2});
    child->SetLocalPosition({0, 0, 1});
    ExpectVec(child->position(), {3, 0, 0});
    ExpectVec(child->forward(), {1, 0, 0});
    const auto before = child->transformVersion();
    child->SetPosition({0, 5, 0});
    ExpectVec(child->position(), {0, 5, 0});
    EXPECT_NE(child->transformVersion(), before);
    const auto mid = child->transformVersion();
    parent->SetLocalPosition({0, 0, 0});
    EXPECT_NE(child->transformVersion(), mid);
}

TEST(PlacementTest, LookAtAndSetForwardUseWorldUp) {
    Engine engine;
    SceneObject* cam = engine.scene().CreateObject("cam");
    SceneObject* o = engine.scene().CreateObject("o");
    cam->SetPosition({0, 0, -10});
    o->SetPosition({5, 0, 0});
    o->LookAt(cam->position());
    ExpectVec(o->forward(), glm::normalize(glm::vec3(-5, 0, -10)));
    ExpectVec(o->up(), {0, 1, 0});
    o->SetForward({0, 0, 1});
    const glm::quat r = o->rotation();
    EXPECT_NEAR(std::abs(r.w), 1.0f, 1e-6f);
    // A zero direction leaves the rotation alone instead of producing NaN.
    o->LookAt(o->position());
    ExpectVec(o->forward(), {0, 0, 1});
}

TEST(PlacementTest, RotateTurnsAboutOwnAxes) {
    Engine engine;
    SceneObject* o = engine.scene().CreateObject("o");
    o->SetLocalRotation(EulerDegrees({0, 0, 90})); // own y now points along world -x
    o->Rotate({0, 90, 0});
    // Turning about the own y axis (world -x) carries forward down to -y... check via matrix.
    const glm::quat expected = EulerDegrees({0, 0, 90}) * EulerDegrees({0, 90, 0});
    EXPECT_NEAR(std::abs(glm::dot(o->localRotation(), expected)), 1.0f, 1e-6f);
    const glm::vec3 ownY = o->up();
    ExpectVec(ownY, {-1, 0, 0});
}

} // namespace
} // namespace wp
