/*
 * Checks how the manager applies settings to the scene, at start-up and through its single
 * setters. LoadSettings creates the settings component, whose load runs the manager's start-up, so
 * stored values have to be written before that call. Later runs are started with prefs->Init(),
 * which lets exceptions out to the test. Results are read from the camera, the tap detector, the
 * emitter and the CameraGyroRot and RotateSinCos instances.
 */
#include "scene/WallpaperFixture.h"

#include "camera/CameraGyroRot.h"
#include "camera/RotateSinCos.h"
#include "motion/DeviceChange.h"

#include <gtest/gtest.h>

namespace wp::testing {
namespace {

class ManagerTest : public WallpaperFixture {};

TEST_F(ManagerTest, DefaultStartUpAppliesEverySetting) {
    // Moved away first, so that the later check proves start-up put CAM back at (0, 0, 10).
    cam->SetLocalPosition({1, 2, 3});
    LoadSettings();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();

    EXPECT_EQ(taps->_numberOfTaps, 2);
    EXPECT_FLOAT_EQ(taps->_maxTimeBetweenTaps, 0.25f);
    EXPECT_EQ(manager->sceneBoard, manager->sceneBoardV);
    EXPECT_EQ(cam->localPosition(), glm::vec3(0, 0, 10));
    EXPECT_FLOAT_EQ(camera->orthographicSize, 2.55f);
    EXPECT_FLOAT_EQ(CameraGyroRot::instance().speedGyro, 15.0f);
    EXPECT_FLOAT_EQ(RotateSinCos::instance().multiply, 5.0f);
    // The behaviour type is not itself a shape index: the default type 0 selects shape 4 and path
    // 1.
    EXPECT_EQ(manager->activeShape, 4);
    EXPECT_EQ(manager->activePath, 1);
    EXPECT_EQ(walker->spline.get(), paths[1]);
    EXPECT_EQ(follower->spline.get(), shapes[4]);
    EXPECT_EQ(TrailTexture(), textures[0]);
    EXPECT_EQ(TrailGradient().colorKeys().size(), 5u);
    EXPECT_FLOAT_EQ(manager->symulationSpeed, 1.0f);
    EXPECT_EQ(travel->min, 60);
    EXPECT_EQ(travel->max, 120);
    EXPECT_FLOAT_EQ(particles->main.simulationSpeed, 1.0f);
    EXPECT_EQ(camera->backgroundColor, (RgbaF{0, 0, 34.0f / 255.0f, 1}));
    EXPECT_NEAR(camera->backgroundColor.b, 0.13333334f, 1e-7f);
}

TEST_F(ManagerTest, StartUpAppliesStoredTiltAndSwayStrength) {
    StoreString("GyroPower_key", "4");
    StoreString("CameraPower_key", "4");
    LoadSettings();
    EXPECT_FLOAT_EQ(CameraGyroRot::instance().speedGyro, 22.0f);
    EXPECT_FLOAT_EQ(RotateSinCos::instance().multiply, 9.0f);
}

// The catalogue ends at index 40, so 99 installs nothing. The simulation speed and background
// checks prove that the steps after the gradient still ran.
TEST_F(ManagerTest, GradientOutsideCatalogueIsSkippedAndStartUpGoesOn) {
    const ColorSetting before = particles->trails.colorOverLifetime;
    StoreString("ColorGradient_key", "99");
    StoreString("SimulationSpeed_key", "6");
    // The colour is stored as a signed 32-bit ARGB value, hence the cast; its bytes 0x33, 0x66 and
    // 0x99 come back as red, green and blue.
    StoreInt("BackgroundColor_key", static_cast<std::int32_t>(0xFF336699u));
    LoadSettings();
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(particles->trails.colorOverLifetime, before);
    EXPECT_FLOAT_EQ(manager->symulationSpeed, 3.0f);
    EXPECT_EQ(camera->backgroundColor, (RgbaF{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}));

    // Changed while running: the same, and the next good index installs again.
    StoreString("ColorGradient_key", "-3");
    // Called directly rather than posted through the host, so the change takes effect without an
    // engine step.
    EXPECT_NO_THROW(prefs->LiveWallpaperOnPreferenceChanged("ColorGradient_key"));
    EXPECT_EQ(particles->trails.colorOverLifetime, before);
    StoreString("ColorGradient_key", "31");
    prefs->LiveWallpaperOnPreferenceChanged("ColorGradient_key");
    // Entry 31 has four colour keys and the default entry five, so the count alone shows which one
    // is installed.
    EXPECT_EQ(TrailGradient().colorKeys().size(), 4u);
}

TEST_F(ManagerTest, MissingReferenceStopsStartUpAtItsStep) {
    // A complete start-up first gives the baseline that the failing runs must leave alone: tilt
    // strength 15 and a gradient of five keys.
    LoadSettings();
    StoreString("GyroPower_key", "0");
    StoreString("ColorGradient_key", "31");

    // No camera: step 3 fails after CAM is placed; tilt strength (step 5) is not applied.
    manager->camera = nullptr;
    cam->SetLocalPosition({1, 2, 3});
    EXPECT_THROW(prefs->Init(), std::runtime_error);
    EXPECT_EQ(cam->localPosition(), glm::vec3(0, 0, 10));
    EXPECT_FLOAT_EQ(CameraGyroRot::instance().speedGyro, 15.0f);

    // No tap detector: step 1 fails, nothing else runs.
    manager->camera = camera;
    // The fixture's taps pointer is not renewed when a new detector is added below, so it must not
    // be read after this.
    managerObject->DestroyComponent(*taps);
    cam->SetLocalPosition({1, 2, 3});
    EXPECT_THROW(prefs->Init(), std::runtime_error);
    EXPECT_EQ(cam->localPosition(), glm::vec3(1, 2, 3));

    // No activeParticle: steps up to 5 ran, the gradient (step 8) is not installed.
    managerObject->AddComponent<OpenPreferences>();
    manager->activeParticle = nullptr;
    EXPECT_THROW(prefs->Init(), std::runtime_error);
    // Step 0 of the tilt strength gives 8, which proves that this run got past step 5 before it
    // failed.
    EXPECT_FLOAT_EQ(CameraGyroRot::instance().speedGyro, 8.0f);
    EXPECT_EQ(TrailGradient().colorKeys().size(), 5u);
}

TEST_F(ManagerTest, InstanceCreatesNamedPersistentManagerWhoseStartUpStopsAtTapMode) {
    // Once this second engine exists, Manager::isActive() is false although the fixture's scene
    // holds a manager, so the lookup does not see the fixture's engine. The new engine has no tap
    // detector, which is why Init fails.
    Engine bare;
    EXPECT_FALSE(Manager::isActive());
    Manager& m = Manager::instance();
    EXPECT_TRUE(Manager::isActive());
    EXPECT_EQ(&Manager::instance(), &m);
    EXPECT_EQ(m.sceneObject().name(), "_manager");
    EXPECT_TRUE(m.sceneObject().persistent());
    EXPECT_THROW(m.Init(), std::runtime_error);
    // Destroying the object also ends the active instance; m must not be used after this.
    m.sceneObject().Destroy();
    EXPECT_FALSE(Manager::isActive());
}

// Valid steps are 0 to 4. The start value 1 is in neither table, so an ignored step can be told
// from an applied one.
TEST_F(ManagerTest, StrengthTablesLeaveOutOfRangeStepsAlone) {
    struct Case {
        std::int32_t step;
        float speedGyro; // expected after the step, starting from 1
        float multiply;  // likewise
    };
    const Case cases[] = {{-1, 1, 1}, {0, 8, 3},  {1, 12, 4}, {2, 15, 5},
                          {3, 18, 7}, {4, 22, 9}, {5, 1, 1},  {7, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Both objects keep their values between cases, so without this reset an ignored step
        // would show the result of the case before it.
        CameraGyroRot::instance().speedGyro = 1;
        RotateSinCos::instance().multiply = 1;
        manager->SetSpeedGyro(c.step);
        manager->SetSpeedCamera(c.step);
        EXPECT_FLOAT_EQ(CameraGyroRot::instance().speedGyro, c.speedGyro);
        EXPECT_FLOAT_EQ(RotateSinCos::instance().multiply, c.multiply);
    }
}

TEST_F(ManagerTest, TapModeSwitchesBetweenQuickDoubleAndSlowTripleTap) {
    manager->SetLongClick(true);
    EXPECT_EQ(taps->_numberOfTaps, 3);
    EXPECT_FLOAT_EQ(taps->_maxTimeBetweenTaps, 0.75f);
    manager->SetLongClick(false);
    EXPECT_EQ(taps->_numberOfTaps, 2);
    EXPECT_FLOAT_EQ(taps->_maxTimeBetweenTaps, 0.25f);
}

// The gyroscope follows visibility only when a settings component exists and its cameraGyroMove is
// on; isVisible is updated either way.
TEST_F(ManagerTest, VisibilityTogglesGyroscopeOnlyWithTiltOptionOn) {
    // Before any settings component exists: stored only.
    engine.input().gyro().enabled = true;
    manager->LiveWallpaperOnVisibilityChanged(false);
    EXPECT_FALSE(manager->isVisible);
    // The manager must ask whether settings exist rather than fetch the instance, because fetching
    // would create the component and run its load.
    EXPECT_FALSE(AndroidPreferences::isActive());
    EXPECT_TRUE(engine.input().gyro().enabled);

    LoadSettings(); // cameraGyroMove on
    manager->LiveWallpaperOnVisibilityChanged(false);
    EXPECT_FALSE(engine.input().gyro().enabled);
    manager->LiveWallpaperOnVisibilityChanged(true);
    EXPECT_TRUE(manager->isVisible);
    EXPECT_TRUE(engine.input().gyro().enabled);

    // With the option off the gyroscope keeps its last state, here on, even though the wallpaper
    // is hidden.
    prefs->cameraGyroMove = false;
    manager->LiveWallpaperOnVisibilityChanged(false);
    EXPECT_FALSE(manager->isVisible);
    EXPECT_TRUE(engine.input().gyro().enabled);
}

TEST_F(ManagerTest, HostEventsReachTheManagerOnlyWhileEnabled) {
    LoadSettings();
    // Taken as a baseline because other components may subscribe too; only the manager's own
    // handler should come and go.
    const std::size_t resolutionHandlers = DeviceChange::OnResolutionChange.size();
    cam->SetLocalPosition({1, 2, 3});
    camera->orthographicSize = 5.0f;
    engine.host().PostDesiredSizeChanged(640, 480);
    engine.host().PostVisibilityChanged(false);
    // Posted host events are delivered during the step, so nothing can be checked before it.
    engine.Step(0);
    EXPECT_EQ(cam->localPosition(), glm::vec3(0, 0, 10));
    EXPECT_FLOAT_EQ(camera->orthographicSize, 5.0f); // no re-framing
    EXPECT_FALSE(manager->isVisible);

    manager->SetEnabled(false);
    EXPECT_EQ(DeviceChange::OnResolutionChange.size(), resolutionHandlers - 1);
    cam->SetLocalPosition({1, 2, 3});
    engine.host().PostDesiredSizeChanged(640, 480);
    // Posts the opposite of the current state, so that an event wrongly delivered to the disabled
    // manager would show.
    engine.host().PostVisibilityChanged(true);
    engine.Step(0);
    EXPECT_EQ(cam->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(manager->isVisible);

    manager->SetEnabled(true);
    EXPECT_EQ(DeviceChange::OnResolutionChange.size(), resolutionHandlers);
    DeviceChange::OnResolutionChange.Raise({100, 200}); // does nothing
}

// The alpha given to the setter reaches the camera unchanged, unlike the alpha byte of a stored
// background colour, which the settings load ignores.
TEST_F(ManagerTest, BackgroundColourKeepsAlpha) {
    manager->SetBackgroundColor({0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(camera->backgroundColor, (RgbaF{0.1f, 0.2f, 0.3f, 0.4f}));
    manager->camera = nullptr;
    EXPECT_THROW(manager->SetBackgroundColor({}), std::runtime_error);
}

} // namespace
} // namespace wp::testing
