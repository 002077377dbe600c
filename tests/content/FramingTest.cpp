// Every shape of the default scene sits centred and wholly on screen, on tall, wide, square
// and ultrawide screens, at every moment of a whole trip of the emitter along its path. The
// figure is what the trails draw: every particle's position and every recorded trail point,
// projected through the scene's own camera.
#include "content/AllComponents.h"
#include "content/SceneLoader.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/host/WallpaperHost.h"

#include <gtest/gtest.h>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>

namespace wp::testing {
namespace {

struct ScreenSize {
    int width, height;
};

struct Box {
    float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
    bool empty() const { return left > right; }
    void Add(float x, float y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// The figure's box in pixels, x from the left, y from the top.
Box FigureOnScreen(Engine& engine, const ParticleSystem& emitter) {
    const Camera* camera = Camera::main();
    const glm::mat4 toClip = camera->projectionMatrix() * camera->viewMatrix();
    const float w = static_cast<float>(engine.screen().width);
    const float h = static_cast<float>(engine.screen().height);
    Box box;
    const auto add = [&](glm::vec4 world) {
        const glm::vec4 clip = toClip * glm::vec4(glm::vec3(world), 1.0f);
        box.Add((clip.x / clip.w + 1.0f) * 0.5f * w, (1.0f - clip.y / clip.w) * 0.5f * h);
    };
    const TrailView trails = emitter.trailView();
    for (int i = 0; i < trails.trailCount; ++i) {
        add(glm::vec4(trails.headPositions[i], 1.0f));
        for (int k = 0; k < trails.pointCount[i]; ++k)
            add(trails.pointsToWorld * glm::vec4(glm::vec3(trails.Point(i, k)), 1.0f));
    }
    return box;
}

// What one shape did on one screen over the trip: the worst moment for each check.
struct Measured {
    float leastMargin = 1e30f; // px from the nearest screen edge, negative when cut off
    float farthestCentre = 0;  // px from the screen's centre to the figure's centre
    float meanCentreX = 0, meanCentreY = 0; // px from the screen's centre, over the trip
};

Measured MeasureTrip(int behavior, ScreenSize size) {
    Engine engine;
    engine.time().SetFixedStep(1.0f / 20.0f);
    engine.screen().width = size.width;
    engine.screen().height = size.height;
    engine.screen().orientation =
        size.height > size.width ? DeviceOrientation::Portrait : DeviceOrientation::LandscapeLeft;
    PreferenceStore& store = engine.host().preferences();
    store.StartEditing();
    store.SetString("BehaviorType_key", std::to_string(behavior));
    store.FinishEditing();
    ComponentRegistry registry;
    RegisterAllComponents(registry);
    SceneLoader(registry).LoadEmbedded(engine.scene(), SceneLoader::kDefaultScene);
    const auto* emitter = engine.scene().FindFirstOfType<ParticleSystem>();
    if (!emitter || !Camera::main())
        throw std::runtime_error("the default scene has no emitter or camera");

    // The walker's first trip takes 90 s; after a 10 s warm-up (the figure is whole once a
    // particle has lived its 5 s) a sample a second covers the path's every stretch.
    constexpr int kWarmUpFrames = 200;
    constexpr int kTripFrames = 1840;
    constexpr int kEvery = 20;
    Measured m;
    int samples = 0;
    const float cx = static_cast<float>(size.width) * 0.5f;
    const float cy = static_cast<float>(size.height) * 0.5f;
    for (int frame = 1; frame <= kWarmUpFrames + kTripFrames; ++frame) {
        engine.Step(1.0 / 20);
        if (frame < kWarmUpFrames || frame % kEvery != 0)
            continue;
        const Box box = FigureOnScreen(engine, *emitter);
        if (box.empty())
            throw std::runtime_error("no figure at frame " + std::to_string(frame));
        m.leastMargin =
            std::min({m.leastMargin, box.left, box.top, static_cast<float>(size.width) - box.right,
                      static_cast<float>(size.height) - box.bottom});
        const float dx = (box.left + box.right) * 0.5f - cx;
        const float dy = (box.top + box.bottom) * 0.5f - cy;
        m.farthestCentre = std::max(m.farthestCentre, std::hypot(dx, dy));
        m.meanCentreX += dx;
        m.meanCentreY += dy;
        ++samples;
    }
    m.meanCentreX /= static_cast<float>(samples);
    m.meanCentreY /= static_cast<float>(samples);
    return m;
}

struct ScreenCase {
    const char* name;
    ScreenSize size;
};

void PrintTo(const ScreenCase& screen, std::ostream* out) {
    *out << screen.name << " " << screen.size.width << "x" << screen.size.height;
}

class FramingTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FramingTest, EveryShapeStaysCentredAndOnScreen) {
    const ScreenCase& screen = GetParam();
    // Shape names by behaviour, for the messages and the table.
    const char* const shapes[] = {"figure-eight", "wave",           "heart",  "star",
                                  "infinity",     "flower",         "spiral", "butterfly",
                                  "trefoil",      "rounded-square", "zigzag", "circle"};
    // Limits as parts of the screen's short side: the figure keeps clear of every edge (room
    // for the tilt too), its centre over the trip is the screen's, and the path takes it no
    // farther from there than the path's own reach.
    const float shortSide = static_cast<float>(std::min(screen.size.width, screen.size.height));
    const float minMargin = 0.04f * shortSide;
    const float meanTolerance = 0.06f * shortSide;
    const float reachTolerance = 0.14f * shortSide;
    for (int behavior = 0; behavior < 12; ++behavior) {
        SCOPED_TRACE(std::string("behaviour ") + std::to_string(behavior) + " (" +
                     shapes[behavior] + ")");
        const Measured m = MeasureTrip(behavior, screen.size);
        std::printf("%-9s %2d %-14s margin %5.0f px  mean centre %+4.0f %+4.0f px  "
                    "farthest %4.0f px\n",
                    screen.name, behavior, shapes[behavior], m.leastMargin, m.meanCentreX,
                    m.meanCentreY, m.farthestCentre);
        EXPECT_GE(m.leastMargin, minMargin);
        EXPECT_LE(std::hypot(m.meanCentreX, m.meanCentreY), meanTolerance);
        EXPECT_LE(m.farthestCentre, reachTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, FramingTest,
                         ::testing::Values(ScreenCase{"portrait", {1080, 1920}},
                                           ScreenCase{"landscape", {1920, 1080}},
                                           ScreenCase{"square", {1080, 1080}},
                                           ScreenCase{"ultrawide", {3440, 1440}}),
                         [](const ::testing::TestParamInfo<ScreenCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace wp::testing
