/*
 * Checks how accelerations for the engine are made, from a real SDL accelerometer or from the
 * mouse pointer in its place. The first tests compare single vectors, in units of g, where (0, -1,
 * 0) is a device held upright at rest. The last one runs a whole engine with the tilt camera,
 * feeding it the pointer's acceleration frame by frame, and checks that the camera ends at the
 * same angles whatever the frame rate.
 */
#include "desktop/display/Sensors.h"

#include "camera/CameraGyroRot.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <optional>

namespace wp {
namespace {

void ExpectNear(glm::vec3 actual, glm::vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(SensorsTest, ThePointerStandsForTheDevicePosture) {
    const glm::vec2 window(400, 800);
    // At this frame time the roll and pitch constants come out unscaled, so the table can use them
    // directly.
    const float frame = Sensors::kPointerReferenceSeconds;
    struct Case {
        const char* name;
        std::optional<glm::vec2> pointer;
        glm::vec3 expected;
    };
    const float roll = Sensors::kPointerRollG, pitch = Sensors::kPointerPitchG;
    const Case cases[] = {
        {"centre: upright at rest", glm::vec2(200, 400), {0, -1, 0}},
        {"no pointer: upright at rest", std::nullopt, {0, -1, 0}},
        {"right edge", glm::vec2(400, 400), {roll, -1, 0}},
        {"left edge", glm::vec2(0, 400), {-roll, -1, 0}},
        {"top edge (window y grows down)", glm::vec2(200, 0), {0, -1 + pitch, 0}},
        {"bottom right corner", glm::vec2(400, 800), {roll, -1 - pitch, 0}},
        {"half way right", glm::vec2(300, 400), {roll / 2, -1, 0}},
        {"beyond an edge holds the edge", glm::vec2(-50, 900), {-roll, -1 - pitch, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Sensors::PointerAcceleration(c.pointer, window, frame), c.expected);
    }
    // A window without size has no centre or edges to measure from; the answer is the rest
    // posture.
    ExpectNear(Sensors::PointerAcceleration(glm::vec2(10, 10), glm::vec2(0, 0), frame), {0, -1, 0});
}

TEST(SensorsTest, AnSdlAccelerometerReadsAsTheEngineExpects) {
    // At rest SDL reports plus one g on the axis that points up, the engine expects minus one.
    // Each axis is thus divided by standard gravity and negated: -4.903325 / 9.80665 = -0.5
    // becomes 0.5.
    ExpectNear(Sensors::AccelerometerToG({0, Sensors::kStandardGravity, 0}), {0, -1, 0});
    ExpectNear(Sensors::AccelerometerToG({-4.903325f, 0, 9.80665f}), {0.5f, 0, -1});
}

// Runs the tilt camera's accelerometer path with the pointer held still, at a frame rate,
// and returns the rig's angles about x and y in degrees.
glm::vec2 TiltAt(glm::vec2 pointer, float fps) {
    Engine engine;
    // The engine's step and the frame time given to PointerAcceleration below must agree, or the
    // angles would not match across rates.
    engine.time().SetFixedStep(1.0f / fps);
    engine.input().SetGyroscopeAvailable(false);
    SceneObject* rig = engine.scene().CreateObject("camSpirit");
    auto* tilt = engine.scene().CreateObject("tilt")->AddComponent<CameraGyroRot>();
    tilt->camSpirit = rig;
    tilt->speedGyro = 15.0f; // the default tilt strength
    const glm::vec2 window(540, 960);
    // Forty frames last about 2.7 s at 15 fps but only 0.67 s at 60, and the camera must have
    // settled in either case.
    for (int frame = 0; frame < 40; ++frame) {
        engine.input().SetAcceleration(Sensors::PointerAcceleration(pointer, window, 1.0f / fps));
        engine.Step(0.0);
    }
    glm::vec3 angles = ToEulerDegrees(rig->localRotation());
    // Angles may come back as 0 to 360: 347.625 becomes -12.375, which the table can compare.
    for (float* a : {&angles.x, &angles.y})
        if (*a > 180.0f)
            *a -= 360.0f;
    return {angles.x, angles.y};
}

TEST(SensorsTest, ThePointerTiltsTheCameraAlikeAtEveryFrameRate) {
    struct Case {
        const char* name;
        glm::vec2 pointer;
        glm::vec2 degrees; // about x (positive looks down), about y (positive looks right)
    };
    // The rest is not level but 2.5 degrees down, so the top and bottom edges lie 9 degrees to
    // either side of it: -6.5 and 11.5.
    const Case cases[] = {
        {"centre: the upright rest", {270, 480}, {2.5f, 0.0f}},
        {"right edge", {540, 480}, {2.5f, 12.375f}},
        {"left edge", {0, 480}, {2.5f, -12.375f}},
        {"top edge looks up", {270, 0}, {-6.5f, 0.0f}},
        {"bottom edge looks down", {270, 960}, {11.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        for (const float fps : {15.0f, 30.0f, 60.0f}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(fps));
            const glm::vec2 angles = TiltAt(c.pointer, fps);
            EXPECT_NEAR(angles.x, c.degrees.x, 1e-3f);
            EXPECT_NEAR(angles.y, c.degrees.y, 1e-3f);
        }
    }
}

} // namespace
} // namespace wp
