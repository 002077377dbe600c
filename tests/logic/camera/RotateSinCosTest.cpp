// The automatic sway: two waves of the frame time, zero when off, the camera-power table,
// and the offset reaching the rig through the tilt camera.
#include "camera/RotateSinCos.h"

#include "camera/CameraGyroRot.h"
#include "interaction/OpenPreferences.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "scene/Manager.h"
#include "settings/AndroidPreferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace wp {
namespace {

// Steps a whole engine and reads the static RotateSinCos::rot that the sway leaves behind after
// each frame. The constructor puts the manager and the preferences into the scene before it first
// asks for the sway instance, and the destructor zeroes rot because a static outlives each test's
// engine. Expected values are computed from engine.time().time() after the step, so the result and
// the expectation share one clock. The last test follows the offset one stage further, through the
// tilt camera to a rig's rotation.
class RotateSinCosTest : public ::testing::Test {
protected:
    RotateSinCosTest() {
        engine.time().SetFixedStep(1.0f / 60.0f);
        RotateSinCos::rot = glm::vec3(7.0f); // stale from elsewhere: must be overwritten
        SceneObject* m = engine.scene().CreateObject("manager");
        m->AddComponent<OpenPreferences>();
        m->AddComponent<Manager>();
        prefs = engine.scene().CreateObject("prefs")->AddComponent<AndroidPreferences>();
        prefs->cameraGyroMoveAuto = true;
        sway = &RotateSinCos::instance();
    }
    ~RotateSinCosTest() override { RotateSinCos::rot = glm::vec3(0.0f); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0);
    }

    Engine engine;
    AndroidPreferences* prefs = nullptr;
    RotateSinCos* sway = nullptr;
};

// The cases change speed and multiply on one running instance, so the waves must depend on
// absolute time and not on a phase gathered since the change. For {2, 5} the expected values are
// sin(0.6 t) * 5 and cos(t) * 5.
TEST_F(RotateSinCosTest, FollowsSineAndCosineOfTheFrameTime) {
    EXPECT_EQ(sway->sceneObject().name(), "_rotatesincos");
    struct Case {
        float speed;
        float multiply;
    };
    const Case cases[] = {{2, 5}, {1, 3}, {4, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        sway->speed = c.speed;
        sway->multiply = c.multiply;
        Run(37);
        const float t = engine.time().time();
        EXPECT_NEAR(RotateSinCos::rot.x, std::sin(t * 0.3f * c.speed) * c.multiply, 1e-5f);
        EXPECT_NEAR(RotateSinCos::rot.y, std::cos(t * 0.5f * c.speed) * c.multiply, 1e-5f);
        EXPECT_EQ(RotateSinCos::rot.z, 7.0f); // only x and y are written
    }
    // The object itself never turns on a device.
    EXPECT_EQ(sway->sceneObject().localRotation(), glm::quat(1, 0, 0, 0));
}

// The first frame runs at time 0, where the sine is 0 and the cosine is 1, so y equals the
// multiply of 5. The stale z is cleared first because the sway would leave it at 7.
TEST_F(RotateSinCosTest, StartsAtTheCosinePeak) {
    RotateSinCos::rot.z = 0.0f;
    engine.Step(0);
    EXPECT_EQ(RotateSinCos::rot, glm::vec3(0, 5, 0));
}

// Time keeps running while the sway is off. The frame after switching on has t of about 0.83 s, so
// x is sin(0.75) * 9, about 6.13, with no easing in from zero.
TEST_F(RotateSinCosTest, OffIsExactlyZeroAndOnJumpsToTheCurrentValue) {
    prefs->cameraGyroMoveAuto = false;
    sway->multiply = 9;
    sway->speed = 3;
    Run(50);
    EXPECT_EQ(glm::vec2(RotateSinCos::rot), glm::vec2(0.0f));
    prefs->cameraGyroMoveAuto = true;
    engine.Step(0);
    const float t = engine.time().time();
    EXPECT_NEAR(RotateSinCos::rot.x, std::sin(t * 0.3f * 3) * 9, 1e-5f);
    sway->multiply = 0;
    engine.Step(0);
    EXPECT_EQ(glm::vec2(RotateSinCos::rot), glm::vec2(0.0f));
}

TEST_F(RotateSinCosTest, SetSpeedCameraUsesTheCameraPowerTable) {
    struct Case {
        int p;
        float multiply;
    };
    // Powers 0 to 3 each have their own value. 4 gives 9, and so do the out-of-range inputs 5 and
    // -1.
    const Case cases[] = {{0, 3}, {1, 4}, {2, 5}, {3, 7}, {4, 9}, {5, 9}, {-1, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("p " + std::to_string(c.p));
        sway->SetSpeedCamera(c.p);
        EXPECT_EQ(sway->multiply, c.multiply);
    }
}

TEST_F(RotateSinCosTest, SwayReachesTheRigThroughTheTilt) {
    SceneObject* rig = engine.scene().CreateObject("rig");
    auto* tilt = engine.scene().CreateObject("tilt")->AddComponent<CameraGyroRot>();
    tilt->camSpirit = rig;
    engine.input().SetGyroscopeAvailable(true);
    Run(2);
    // The tilt may see this frame's or the last frame's offset; compare with the last one.
    const glm::vec3 offset = RotateSinCos::rot;
    // A zero rate adds no turn of its own, so the direct call leaves just the sway offset on the
    // rig.
    engine.input().SetRotationRate({0, 0, 0});
    tilt->UpdateGyro();
    const glm::vec3 e = ToEulerDegrees(rig->localRotation());
    // Brings angles above 180 back to signed form, since the offset can be negative: 357 compares
    // as -3.
    auto signedDegrees = [](float d) { return d > 180.0f ? d - 360.0f : d; };
    EXPECT_NEAR(signedDegrees(e.x), offset.x, 1e-3f);
    EXPECT_NEAR(signedDegrees(e.y), offset.y, 1e-3f);
}

} // namespace
} // namespace wp
