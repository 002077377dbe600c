// Spinners turn by fixed angles per frame, whatever the frame time.
#include "motion/RotateXYZ.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace wp {
namespace {

// One second of frames is simulated for each case, since the number of frames and not the elapsed
// time decides the total turn.
TEST(RotateXYZTest, TurnsPerFrameNotPerSecond) {
    struct Case {
        float step;      // seconds per frame
        glm::vec3 rot;   // degrees per frame
        int frames;      // one second
        glm::vec3 total; // degrees after that second
    };
    // The first two rows turn 1 degree per frame for one second: 60 frames give 60 degrees and 30
    // frames give 30. Scaling by frame time would make both totals equal.
    const Case cases[] = {
        {1.0f / 60.0f, {0, 1, 0}, 60, {0, 60, 0}},
        {1.0f / 30.0f, {0, 1, 0}, 30, {0, 30, 0}},
        {1.0f / 60.0f, {0, 0, 0}, 60, {0, 0, 0}},
        {1.0f / 60.0f, {0.5f, 0, 0}, 60, {30, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        Engine engine;
        engine.time().SetFixedStep(c.step);
        SceneObject* o = engine.scene().CreateObject("spinner");
        auto* spin = o->AddComponent<RotateXYZ>();
        spin->rotX = c.rot.x;
        spin->rotY = c.rot.y;
        spin->rotZ = c.rot.z;
        for (int i = 0; i < c.frames; ++i)
            engine.Step(0);
        EXPECT_EQ(spin->rotateV, c.rot);
        // Two unit quaternions hold the same rotation when their dot product is 1 or -1, because q
        // and -q turn alike, hence the absolute value.
        EXPECT_NEAR(std::abs(glm::dot(o->localRotation(), EulerDegrees(c.total))), 1.0f, 1e-5f);
    }
}

TEST(RotateXYZTest, TurnsAboutItsOwnAxes) {
    Engine engine;
    engine.time().SetFixedStep(1.0f / 60.0f);
    SceneObject* o = engine.scene().CreateObject("spinner");
    const glm::quat start = EulerDegrees({90, 0, 0});
    o->SetLocalRotation(start);
    o->AddComponent<RotateXYZ>()->rotZ = 10;
    engine.Step(0);
    // The turn is multiplied on the right of the start rotation, which applies it in the object's
    // own frame. The 90 degrees about X move the local Z axis off the world one, so the opposite
    // order would give a different result.
    EXPECT_NEAR(std::abs(glm::dot(o->localRotation(), start * EulerDegrees({0, 0, 10}))), 1.0f,
                1e-6f);
}

} // namespace
} // namespace wp
