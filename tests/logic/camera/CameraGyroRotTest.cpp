// The device tilt camera on both paths, with the settings and the scene manager it reads
// and a plain object as the rig. A step of 1/64 s and a sensitivity of 64 make the
// gyroscope's step factor exactly 1, so a rate in radians per second is the step in degrees.
#include "camera/CameraGyroRot.h"

#include "camera/RotateSinCos.h"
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

// The rig's (x, y) Euler angles in degrees, each in -180..180.
glm::vec2 Angles(const SceneObject& rig) {
    const glm::vec3 e = ToEulerDegrees(rig.localRotation());
    auto signedDegrees = [](float d) { return d > 180.0f ? d - 360.0f : d; };
    return {signedDegrees(e.x), signedDegrees(e.y)};
}

class CameraGyroRotTest : public ::testing::Test {
protected:
    CameraGyroRotTest() {
        engine.time().SetFixedStep(1.0f / 64.0f);
        RotateSinCos::rot = glm::vec3(0.0f);
        SceneObject* m = engine.scene().CreateObject("manager");
        m->AddComponent<OpenPreferences>();
        manager = m->AddComponent<Manager>();
        rig = engine.scene().CreateObject("rig");
        tilt = engine.scene().CreateObject("tilt")->AddComponent<CameraGyroRot>();
        tilt->camSpirit = rig;
        // Loads the defaults from the empty store (the manager's start-up then stops at
        // the missing camera, which this test does not need).
        prefs = engine.scene().CreateObject("prefs")->AddComponent<AndroidPreferences>();
    }
    ~CameraGyroRotTest() override { RotateSinCos::rot = glm::vec3(0.0f); }

    // Runs the first frame (start-up and one update) on a device with or without a
    // gyroscope.
    void Start(bool gyroscope) {
        engine.input().SetGyroscopeAvailable(gyroscope);
        engine.Step(0);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0);
    }

    Engine engine;
    Manager* manager = nullptr;
    SceneObject* rig = nullptr;
    CameraGyroRot* tilt = nullptr;
    AndroidPreferences* prefs = nullptr;
};

TEST_F(CameraGyroRotTest, StartChoosesThePathAndEnablesTheGyroscope) {
    tilt->gyroAvail = false; // authored, replaced by the device
    prefs->cameraGyroMove = false;
    engine.input().gyro().enabled = false;
    rig->SetLocalPosition({1, 2, 3});
    Start(true);
    EXPECT_TRUE(tilt->gyroAvail);
    EXPECT_TRUE(engine.input().gyro().enabled);
    EXPECT_EQ(tilt->accDelta.size(), 20u);
    EXPECT_EQ(tilt->p, glm::vec3(1, 2, 3));
    EXPECT_EQ(tilt->r, glm::quat(1, 0, 0, 0));
}

TEST_F(CameraGyroRotTest, GyroStepIsDroppedWholeAtTheRangeAndTheSwayIsAddedBeforeClamping) {
    struct Case {
        const char* name;
        glm::vec2 rot;  // before the frame
        glm::vec2 rate; // radians per second: the step in degrees here
        glm::vec2 sway;
        glm::vec2 rotAfter;
        glm::vec2 angle;
    };
    const Case cases[] = {
        {"inside", {10, 0}, {1, 0.5f}, {0, 0}, {11, 0.5f}, {11, 0.5f}},
        {"step reaching the bound is dropped", {11, 14}, {1, 1}, {0, 0}, {11, 14}, {11, 14}},
        {"step past the bound is dropped", {11, -14}, {3, -2}, {0, 0}, {11, -14}, {11, -14}},
        {"negative side", {-11, 0}, {-0.5f, 0}, {0, 0}, {-11.5f, 0}, {-11.5f, 0}},
        {"sum exactly at the bound", {10, 0}, {0, 0}, {2, 15}, {10, 0}, {12, 15}},
        {"sum above the bound", {10, 5}, {0, 0}, {3, 11}, {10, 5}, {12, 15}},
        {"sum below the bound", {10, 0}, {0, 0}, {-23, -16}, {10, 0}, {-12, -15}},
    };
    Start(true);
    tilt->speedGyro = 64.0f;
    tilt->speedBack = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tilt->rot = {c.rot, 0.0f};
        engine.input().SetRotationRate({c.rate, 0.0f});
        RotateSinCos::rot = {c.sway, 0.0f};
        tilt->UpdateGyro();
        EXPECT_EQ(tilt->gyro, glm::vec3(c.rate, 0.0f));
        EXPECT_EQ(glm::vec2(tilt->rot), c.rotAfter);
        const glm::vec2 angle = Angles(*rig);
        EXPECT_NEAR(angle.x, c.angle.x, 1e-3f);
        EXPECT_NEAR(angle.y, c.angle.y, 1e-3f);
    }
}

TEST_F(CameraGyroRotTest, GyroDecaysOncePerFrameWhateverTheFrameTime) {
    Start(true);
    tilt->speedBack = 0.5f;
    for (float step : {1.0f / 64.0f, 1.0f / 16.0f}) {
        SCOPED_TRACE("step " + std::to_string(step));
        engine.time().SetFixedStep(step);
        tilt->rot = {8, -6, 0};
        engine.Step(0);
        // The rig shows the angles of this frame; rot then decays for the next.
        EXPECT_NEAR(Angles(*rig).x, 8.0f, 1e-3f);
        EXPECT_NEAR(Angles(*rig).y, -6.0f, 1e-3f);
        EXPECT_EQ(tilt->rot, glm::vec3(4, -3, 0));
    }
}

TEST_F(CameraGyroRotTest, GyroWithTiltOffDecaysToRestAndFollowsTheSway) {
    Start(true);
    prefs->cameraGyroMove = false;
    tilt->speedGyro = 64.0f;
    tilt->rot = {10, 0, 0};
    engine.input().SetRotationRate({5, 5, 0});
    RotateSinCos::rot = {0, 3, 0};
    engine.Step(0);
    EXPECT_EQ(tilt->gyro, glm::vec3(0.0f));
    EXPECT_NEAR(Angles(*rig).x, 10.0f, 1e-3f);
    EXPECT_NEAR(Angles(*rig).y, 3.0f, 1e-3f);
    Run(345);
    EXPECT_NEAR(tilt->rot.x, 10.0f * std::pow(0.998f, 346.0f), 1e-3f); // about half
    EXPECT_NEAR(Angles(*rig).y, 3.0f, 1e-3f);
}

TEST_F(CameraGyroRotTest, HiddenWallpaperFreezesRigAndTilt) {
    for (bool gyroscope : {true, false}) {
        SCOPED_TRACE(gyroscope ? "gyroscope" : "accelerometer");
        engine.input().SetGyroscopeAvailable(gyroscope);
        tilt->OnStart();
        tilt->rot = {5, 4, 0};
        rig->SetLocalRotation(EulerDegrees({1, 2, 0}));
        const glm::quat before = rig->localRotation();
        manager->isVisible = false;
        engine.input().SetRotationRate({3, 3, 0});
        engine.input().SetAcceleration({1, 1, 0});
        Run(200);
        EXPECT_EQ(tilt->rot, glm::vec3(5, 4, 0));
        EXPECT_EQ(rig->localRotation(), before);
        EXPECT_EQ(tilt->accIndex, 0);
        manager->isVisible = true;
    }
}

TEST_F(CameraGyroRotTest, InstanceWithoutRigDoesNothing) {
    tilt->sceneObject().Destroy();
    CameraGyroRot& created = CameraGyroRot::instance();
    EXPECT_EQ(created.sceneObject().name(), "_camgyrorot");
    EXPECT_TRUE(created.sceneObject().persistent());
    EXPECT_TRUE(CameraGyroRot::isActive());
    engine.input().SetRotationRate({3, 3, 0});
    Start(true);
    Run(10);
    EXPECT_EQ(created.rot, glm::vec3(0.0f));
    EXPECT_EQ(created.gyro, glm::vec3(0.0f));
}

TEST_F(CameraGyroRotTest, AccelerometerSettlesOnTheMeanOfTheLastTwentyFrames) {
    engine.time().SetFixedStep(1.0f / 60.0f);
    struct Case {
        float accelerationY;
        float firstAngle;   // x angle after one frame
        float settledAngle; // after twenty
    };
    // k = 1/60 * 15 * 90 = 22.5; x angle = -20 - mean, clamped to +-12.
    const Case cases[] = {{-1.0f, -12.0f, 2.5f}, {0.0f, -12.0f, -12.0f}, {-1.2f, -12.0f, 7.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("acceleration y " + std::to_string(c.accelerationY));
        engine.input().SetGyroscopeAvailable(false);
        tilt->OnStart();
        tilt->accIndex = 0;
        tilt->speedGyro = 15.0f;
        engine.input().SetAcceleration({0.0f, c.accelerationY, 0.0f});
        engine.Step(0);
        EXPECT_NEAR(tilt->acc.y, c.firstAngle, 1e-4f);
        EXPECT_NEAR(tilt->gyro.y, 22.5f * c.accelerationY, 1e-4f);
        Run(19);
        EXPECT_NEAR(tilt->acc.y, c.settledAngle, 1e-4f);
        EXPECT_NEAR(Angles(*rig).x, c.settledAngle, 1e-3f);
    }
}

TEST_F(CameraGyroRotTest, AccelerometerRingBufferWrapsAfterTwentyWrites) {
    engine.time().SetFixedStep(1.0f / 60.0f);
    engine.input().SetAcceleration({0.5f, 0.0f, 0.0f}); // 11.25 per frame on the y angle
    Start(false);
    tilt->speedGyro = 15.0f;
    struct Row {
        int frames;   // more frames run before checking
        float accelX; // acceleration x during them
        int index;    // accIndex after them
        float meanX;  // acc.x: the mean (no sway)
    };
    // The first frame ran at speedGyro 25 (k = 37.5): 18.75 in slot 0.
    const Row rows[] = {
        {0, 0.5f, 1, 18.75f / 20.0f},
        {19, 0.5f, 20, (18.75f + 19 * 11.25f) / 20.0f},
        {1, 0.5f, 1, 11.25f}, // the 21st write goes to slot 0
        {1, 0.0f, 2, 19 * 11.25f / 20.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("after " + std::to_string(r.frames) + " more frames");
        engine.input().SetAcceleration({r.accelX, 0.0f, 0.0f});
        Run(r.frames);
        EXPECT_EQ(tilt->accIndex, r.index);
        EXPECT_NEAR(tilt->acc.x, r.meanX, 1e-3f);
        EXPECT_NEAR(Angles(*rig).y, r.meanX, 1e-3f);
    }
}

TEST_F(CameraGyroRotTest, AccelerometerOffsetAndSignOnlyWithTiltOn) {
    engine.time().SetFixedStep(1.0f / 60.0f);
    engine.input().SetAcceleration({0.0f, -0.5f, 0.0f}); // -11.25 per frame
    RotateSinCos::rot = {3, 20, 0};
    tilt->speedGyro = 15.0f;
    Start(false);
    Run(19);
    // -20 + 11.25 + 3; the y angle is the sway, clamped to 15.
    EXPECT_NEAR(tilt->acc.y, -5.75f, 1e-4f);
    EXPECT_NEAR(tilt->acc.x, 15.0f, 1e-6f);

    prefs->cameraGyroMove = false;
    engine.Step(0);
    // No offset or sign from now on; the mean falls off over the next twenty frames.
    EXPECT_EQ(tilt->gyro, glm::vec3(0.0f));
    EXPECT_NEAR(tilt->acc.y, -11.25f * 19.0f / 20.0f + 3.0f, 1e-4f);
    Run(19);
    EXPECT_NEAR(tilt->acc.y, 3.0f, 1e-4f);
    EXPECT_NEAR(Angles(*rig).x, 3.0f, 1e-3f);
}

TEST_F(CameraGyroRotTest, PausedTimeAddsNoStepInsteadOfNaN) {
    for (bool gyroscope : {true, false}) {
        SCOPED_TRACE(gyroscope ? "gyroscope" : "accelerometer");
        engine.input().SetGyroscopeAvailable(gyroscope);
        tilt->OnStart();
        engine.time().SetTimeScale(0.0f);
        engine.input().SetRotationRate({2, 2, 0});
        engine.input().SetAcceleration({0.3f, -0.7f, 0.0f});
        Run(3);
        EXPECT_EQ(tilt->gyro, glm::vec3(0.0f));
        EXPECT_TRUE(std::isfinite(tilt->acc.x) && std::isfinite(tilt->acc.y));
        EXPECT_TRUE(std::isfinite(tilt->rot.x) && std::isfinite(tilt->rot.y));
        const glm::vec2 angle = Angles(*rig);
        EXPECT_TRUE(std::isfinite(angle.x) && std::isfinite(angle.y));
        engine.time().SetTimeScale(1.0f);
    }
}

TEST_F(CameraGyroRotTest, SetSpeedGyroUsesTheGyroPowerTable) {
    struct Case {
        int g;
        float speedGyro;
    };
    const Case cases[] = {{0, 8}, {1, 12}, {2, 15}, {3, 18}, {4, 22}, {5, 22}, {-1, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE("g " + std::to_string(c.g));
        tilt->SetSpeedGyro(c.g);
        EXPECT_EQ(tilt->speedGyro, c.speedGyro);
    }
}

} // namespace
} // namespace wp
