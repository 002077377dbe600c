// Small scenes for the render tests: an engine in fixed-step mode, an orthographic camera
// at (0, 0, -10) looking along +z, and helpers to read the rendered pixels. Also the one
// headless context the test program shares.
#pragma once

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "render/HeadlessContext.h"
#include "render/SceneRenderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wp::test {

// The process's headless context, made on first use; null (with the reason) when this
// machine has no EGL display at all.
inline HeadlessContext* SharedContext(std::string* whyNot = nullptr) {
    static std::string error;
    static std::unique_ptr<HeadlessContext> context = [] {
        try {
            return std::make_unique<HeadlessContext>();
        } catch (const std::exception& e) {
            error = e.what();
            return std::unique_ptr<HeadlessContext>();
        }
    }();
    if (whyNot)
        *whyNot = error;
    return context.get();
}

#define WP_REQUIRE_GL()                                                                            \
    do {                                                                                           \
        std::string whyNot;                                                                        \
        if (!::wp::test::SharedContext(&whyNot))                                                   \
            GTEST_SKIP() << "no headless GL on this machine: " << whyNot;                          \
    } while (false)

struct TestScene {
    static constexpr float kStep = 1.0f / 60.0f;
    static constexpr float kOrthoSize = 5.0f; // half the visible height, world units

    Engine engine;
    SceneObject* cameraObject = nullptr;
    Camera* camera = nullptr;

    explicit TestScene(RgbaF background = {0, 0, 0, 1}, std::uint64_t seed = 7) {
        engine.time().SetFixedStep(kStep);
        engine.random().SetSeed(seed);
        cameraObject = engine.scene().CreateObject("camera");
        cameraObject->SetPosition({0, 0, -10});
        camera = cameraObject->AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = kOrthoSize;
        camera->backgroundColor = background;
    }

    // An emitter at the origin shooting particles outwards in the x-y plane, with trails
    // of a single colour over lifetime; `configure` may change it before it starts.
    ParticleSystem* AddEmitter(const ColorSetting& trailColor,
                               const std::function<void(ParticleSystem&)>& configure = {}) {
        auto ps = std::make_shared<ParticleSystem>();
        ps->main.startLifetime = {2, 2};
        ps->main.startSpeed = {2, 2};
        ps->main.startSize = {1, 1};
        ps->main.simulationSpace = SimulationSpace::World;
        ps->emission.rateOverTime = 40;
        ps->shape.shape = EmitterShape::Circle;
        ps->shape.radius = 0.2f;
        ps->trails.enabled = true;
        ps->trails.lifetime = 0.6f;
        ps->trails.minVertexDistance = 0.05f;
        ps->trails.widthMultiplier = 0.15f;
        ps->trails.maxPointsPerTrail = 32;
        ps->trails.colorOverLifetime = trailColor;
        if (configure)
            configure(*ps);
        engine.scene().CreateObject("emitter")->AddComponent(ps);
        return ps.get();
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0);
    }
};

inline Gradient TwoKeyGradient(RgbaF from, RgbaF to) {
    Gradient g;
    const ColorKey colors[] = {{from, 0.0f}, {to, 1.0f}};
    const AlphaKey alphas[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(colors, alphas);
    return g;
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    Rgba8 At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    // Pixels that differ from c.
    int CountNot(Rgba8 c) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += At(x, y) == c ? 0 : 1;
        return n;
    }
};

inline Image Capture(const SceneRenderer& r) {
    Image img;
    img.width = r.width();
    img.height = r.height();
    r.ReadPixels(img.rgba);
    return img;
}

inline Image RenderScene(SceneRenderer& r, TestScene& s, int w, int h) {
    r.Render(s.engine.scene(), *s.camera, w, h);
    return Capture(r);
}

// The RGBA8 texels of one level of a texture, rows from the bottom, read through a
// framebuffer of its own.
inline std::vector<std::uint8_t> ReadTextureLevel(GLuint texture, int level, int width,
                                                  int height) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return rgba;
}

// The pixel a world point lands on, for the test camera at a given size.
inline void WorldToPixel(float x, float y, int w, int h, int& px, int& py) {
    const float perUnit = static_cast<float>(h) / (2.0f * TestScene::kOrthoSize);
    px = static_cast<int>(static_cast<float>(w) * 0.5f + x * perUnit);
    py = static_cast<int>(static_cast<float>(h) * 0.5f - y * perUnit);
}

// The largest difference of any channel of two pixels, in levels.
inline int ChannelDifference(Rgba8 a, Rgba8 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                     std::abs(a.a - b.a)});
}

inline std::string Describe(Rgba8 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

} // namespace wp::test
