// A small hand-built wallpaper scene for the settings and scene-manager tests: a camera
// object, a "BOX" with a sprite of known size, an emitter with a path follower, a group
// with a path walker and travel time, twelve shapes, two paths and nine textures.
#pragma once

#include "interaction/OpenPreferences.h"
#include "motion/ParticlesFollowBezier.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SpriteRenderer.h"
#include "platform/engine/Texture.h"
#include "platform/engine/Time.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "platform/spline/Spline.h"
#include "platform/spline/SplineWalker.h"
#include "scene/Manager.h"
#include "scene/SetTravelTime.h"
#include "settings/AndroidPreferences.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wp::testing {

// Holds one engine and one scene per test. SetUp builds the scene but loads no settings, so a test
// can fill the store first and then call LoadSettings. A derived SetUp has to call this one before
// it uses the scene.
class WallpaperFixture : public ::testing::Test {
protected:
    // A fixed seed makes the random picks the same in each run.
    static constexpr std::uint64_t kSeed = 12345;

    void SetUp() override {
        // With a fixed step and a fixed start time, a frame moves time by 1/60 second however fast
        // the test runs.
        engine.time().SetFixedStep(1.0f / 60.0f);
        engine.time().SetWallClock(ParseDateTime("2024-03-01T12:00:00"));
        engine.random().SetSeed(kSeed);
        // Has to be in place before the settings component is created, because its load reads the
        // store at once.
        engine.host().SetPreferences(store);
        BuildScene();
    }

    void BuildScene() {
        Scene& scene = engine.scene();
        cam = scene.CreateObject("CAM");
        camera = cam->AddComponent<Camera>();

        box = scene.CreateObject("BOX");
        sprite = box->AddComponent<SpriteRenderer>();
        sprite->size = {4.0f, 5.0f}; // extents 2 and 2.5

        emitter = scene.CreateObject("emitter");
        particles = emitter->AddComponent<ParticleSystem>();
        particles->main.maxParticles = 20;
        follower = emitter->AddComponent<ParticlesFollowBezier>();

        group = scene.CreateObject("group");
        walker = group->AddComponent<SplineWalker>();
        travel = group->AddComponent<SetTravelTime>();

        // Objects are added in index order, so shapes[4] is the object named "shape4"; the tests
        // compare by these indices.
        for (int i = 0; i < 12; ++i)
            shapes.push_back(
                scene.CreateObject("shape" + std::to_string(i))->AddComponent<Spline>());
        for (int i = 0; i < 2; ++i)
            paths.push_back(scene.CreateObject("path" + std::to_string(i))->AddComponent<Spline>());
        for (int i = 0; i < 9; ++i) {
            auto t = std::make_shared<Texture>();
            t->name = "tex" + std::to_string(i);
            textures.push_back(t);
        }

        // Built last, because the manager's references below point to the objects made above. The
        // tap detector sits on the same object as the manager.
        managerObject = scene.CreateObject("manager");
        taps = managerObject->AddComponent<OpenPreferences>();
        manager = managerObject->AddComponent<Manager>();
        // The references are set by hand, and this has to be done before settings load, since the
        // start-up throws when the camera or the emitter is missing.
        manager->CAM = cam;
        manager->camera = camera;
        manager->activeParticle = emitter;
        manager->activeGroup = group;
        for (Spline* s : shapes)
            manager->shapes.emplace_back(s);
        for (Spline* s : paths)
            manager->paths.emplace_back(s);
        manager->parTextures = textures;
        // Start-up must copy this board to sceneBoard, so it only needs to be recognisable.
        manager->sceneBoardV = {{1, 2}, {3, 4}};
    }

    // Creates the settings component the way the wallpaper does; its load runs the
    // manager's start-up.
    AndroidPreferences& LoadSettings() {
        // The first call creates the component; later calls return the same one. A failing load is
        // logged and not thrown, so check Errors() afterwards. To load again, call prefs->Init().
        prefs = &AndroidPreferences::instance();
        return *prefs;
    }

    // Writes to the store only, inside an edit session, and tells nobody. A test that wants the
    // change to be noticed must notify the settings itself. Numeric settings other than the
    // background colour are kept as text, so they go through here.
    void StoreString(const std::string& key, const std::string& value) {
        store->StartEditing();
        store->SetString(key, value);
        store->FinishEditing();
    }
    void StoreBool(const std::string& key, bool value) {
        store->StartEditing();
        store->SetBool(key, value);
        store->FinishEditing();
    }
    // Used for the background colour, which is stored as a signed ARGB integer.
    void StoreInt(const std::string& key, std::int32_t value) {
        store->StartEditing();
        store->SetInt(key, value);
        store->FinishEditing();
    }
    void Forget(const std::string& key) {
        store->StartEditing();
        store->Remove(key);
        store->FinishEditing();
    }
    // Reads the store and not the settings fields. The fallback text sets a missing key apart from
    // one stored as an empty string.
    std::string Stored(const std::string& key) { return store->GetString(key, "<none>"); }

    // Looks at the trail material itself, so it shows what was applied to the scene and not what
    // the settings say.
    TextureRef TrailTexture() const {
        return particles->renderer()->trailMaterial->GetTexture("_MainTex");
    }
    // A reference into the live particle system; to compare before and after a change, copy the
    // setting first.
    const Gradient& TrailGradient() const { return particles->trails.colorOverLifetime.gradient; }

    // Keeps only the lines of error level, so other log output does not disturb the checks.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const LogLine& l : engine.log().lines()) {
            if (l.level == LogLevel::Error)
                out.push_back(l.text);
        }
        return out;
    }

    // Declared first and so destroyed last among these members. It owns the scene objects that the
    // raw pointers below refer to.
    Engine engine;
    std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
    SceneObject* cam = nullptr;
    Camera* camera = nullptr;
    SceneObject* box = nullptr;
    SpriteRenderer* sprite = nullptr;
    SceneObject* emitter = nullptr;
    ParticleSystem* particles = nullptr;
    ParticlesFollowBezier* follower = nullptr;
    SceneObject* group = nullptr;
    SplineWalker* walker = nullptr;
    SetTravelTime* travel = nullptr;
    std::vector<Spline*> shapes;
    std::vector<Spline*> paths;
    std::vector<TextureRef> textures;
    SceneObject* managerObject = nullptr;
    OpenPreferences* taps = nullptr;
    Manager* manager = nullptr;
    // Null until LoadSettings has run.
    AndroidPreferences* prefs = nullptr;
};

} // namespace wp::testing
