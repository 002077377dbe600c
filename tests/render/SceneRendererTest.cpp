// The scene renderer on a headless context: exact background, trail colours from the
// gradient, determinism, resizing, lines, sprites, labels, bad textures, steady frames.
#include "render/SceneRenderer.h"

#include "AllocationCounter.h"
#include "RenderTestScene.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/SpriteRenderer.h"
#include "render/FrameQuality.h"
#include "render/GlTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace wp {
namespace {

using test::Image;
using test::TestScene;

// The renderer belongs to one test at a time, but its settings and whatever it keeps between
// frames last through that whole test. A test that loops over cases must therefore set every
// setting it depends on in each round, or it inherits the value from the case before.
class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stands before the constructor because the renderer needs a working GL context.
        WP_REQUIRE_GL();
        renderer = std::make_unique<SceneRenderer>();
    }
    // GoogleTest calls TearDown even when SetUp ended early; reset on a pointer that was never
    // filled does nothing, so this holds in that case too.
    void TearDown() override { renderer.reset(); }

    // Geometry tests look at edges: no glow spilling around them.
    void NoGlow() { renderer->settings().bloom = false; }

    // Held by pointer so that its lifetime can be ended in TearDown, and so that a test can swap
    // in a new renderer halfway, as WhatAFrameDrewIsGoneWhenTheNextDrawsNothing does for each
    // case.
    std::unique_ptr<SceneRenderer> renderer;
};

// The scenes hold nothing to draw, so the whole picture must equal one colour byte for byte.
// Multisampling and the glow pass are on in several cases because both handle the background on
// its way to the output and could shift it by a step.
TEST_F(SceneRendererTest, BackgroundIsTheStoredColourExactly) {
    struct Case {
        RgbaF color;
        int width, height;
        int samples;
        bool bloom;
    };
    const Case cases[] = {
        {{0, 0, 0.13333334f, 1}, 90, 160, 4, true},  // the default background, portrait
        {{0.5f, 0.25f, 0.75f, 1}, 160, 90, 4, true}, // bytes truncate: 127, 63, 191
        {{1, 1, 1, 1}, 37, 23, 4, true},             // odd sizes
        {{0.2f, 0.8f, 0.1f, 0.5f}, 1, 1, 4, true},   // one pixel, half alpha
        {{0.9f, 0.01f, 0.3f, 1}, 64, 48, 1, false},  // no multisampling, no glow
        {{0.19215687f, 0.3019608f, 0.4745098f, 0}, 33, 65, 1, true},
    };
    // One renderer goes through all the cases, so the picture size also changes from frame to
    // frame, down to 1x1 and up again.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TestScene scene(c.color);
        scene.Run(1);
        renderer->settings().msaaSamples = c.samples;
        renderer->settings().bloom = c.bloom;
        const Image img = test::RenderScene(*renderer, scene, c.width, c.height);
        // Sizes are asserted first: a picture of the wrong size would make the pixel count below
        // meaningless.
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        // Truncation matters here: 0.01 * 255 is 2.55 and must come out as 2, while rounding would
        // give 3 and fail on every pixel.
        const Rgba8 expected = ToRgba8(c.color);
        EXPECT_EQ(img.CountNot(expected), 0) << "expected " << test::Describe(expected)
                                             << ", top left is " << test::Describe(img.At(0, 0));
    }
}

TEST_F(SceneRendererTest, TrailsTakeTheGradientColourAndNothingElse) {
    TestScene scene({0, 0, 0, 1});
    // Both keys hold the same colour, so the gradient is flat and no blend along the trail can
    // bring in another channel.
    const Gradient red = test::TwoKeyGradient({1, 0, 0, 1}, {1, 0, 0, 1});
    ParticleSystem* emitter = scene.AddEmitter(ColorSetting::FromGradient(red));
    scene.Run(40);

    struct Case {
        const char* name;
        RgbaF color;
        int channel; // the only channel that may light up
    };
    const Case cases[] = {
        {"red", {1, 0, 0, 1}, 0}, {"green", {0, 1, 0, 1}, 1}, {"blue", {0, 0, 1, 1}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The emitter keeps running, so trails that began under the previous colour are still on
        // screen. After one more frame they must show the new colour alone; a colour stored at
        // emission would turn up as stray light.
        emitter->trails.colorOverLifetime =
            ColorSetting::FromGradient(test::TwoKeyGradient(c.color, c.color));
        scene.Run(1);
        const Image img = test::RenderScene(*renderer, scene, 120, 200);
        // The background is black, so any byte above zero comes from something drawn. lit counts
        // pixels of the expected channel, while stray counts bytes and can grow by two for a
        // single pixel.
        int lit = 0, stray = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const Rgba8 p = img.At(x, y);
                const std::uint8_t ch[3] = {p.r, p.g, p.b};
                for (int k = 0; k < 3; ++k) {
                    if (k == c.channel)
                        lit += ch[k] > 0 ? 1 : 0;
                    else
                        stray += ch[k] != 0 ? 1 : 0;
                }
                // Drawing the trails must leave the frame opaque: the background alpha is 1, so
                // 255 is expected under and beside them alike.
                EXPECT_EQ(p.a, 255);
            }
        }
        // Guards the next check: an empty picture has no stray colour either. 200 is a low bar
        // among the 120 * 200 = 24000 pixels.
        EXPECT_GT(lit, 200);
        EXPECT_EQ(stray, 0);
        // The corners are far from every trail: still the background.
        EXPECT_EQ(img.At(0, 0), (Rgba8{0, 0, 0, 255}));
        EXPECT_EQ(img.At(119, 199), (Rgba8{0, 0, 0, 255}));
    }
}

// Two runs with seed 11 must match in every byte. As the renderer is shared by the runs, this also
// shows that nothing from an earlier picture leaks into a later one.
TEST_F(SceneRendererTest, SameSceneAndSeedGiveTheSamePixels) {
    // Builds a new scene for each call, so the particles start from nothing and the seed is the
    // only thing that differs between calls.
    auto renderRun = [&](std::uint64_t seed) {
        TestScene scene({0, 0, 0.13333334f, 1}, seed);
        scene.AddEmitter(
            ColorSetting::FromGradient(test::TwoKeyGradient({1, 0.5f, 0, 1}, {0.2f, 0.4f, 1, 1})));
        scene.Run(30);
        return test::RenderScene(*renderer, scene, 96, 160).rgba;
    };
    const std::vector<std::uint8_t> first = renderRun(11);
    EXPECT_EQ(renderRun(11), first);
    // Without this check the test would pass even if the seed had no effect or no particle were
    // drawn.
    EXPECT_NE(renderRun(12), first);
}

// The same world points are looked up again at each size through WorldToPixel. The line must be
// found there whatever the shape of the picture, so neither stretching nor a stale viewport can
// pass.
TEST_F(SceneRendererTest, ResizingKeepsWorldPlacesAndProportions) {
    NoGlow();
    TestScene scene;
    auto* line = scene.engine.scene().CreateObject("line")->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    line->SetPosition(0, {-2, 0, 0});
    line->SetPosition(1, {2, 0, 0});
    line->startWidth = line->endWidth = 0.4f;
    line->startColor = line->endColor = {1, 1, 1, 1};
    scene.Run(1);

    struct Size {
        int width, height;
    };
    // The last size repeats the first, which covers coming back to a size the renderer has already
    // left.
    for (const Size size : {Size{100, 200}, Size{200, 100}, Size{101, 57}, Size{100, 200}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Image img = test::RenderScene(*renderer, scene, size.width, size.height);
        ASSERT_EQ(img.width, size.width);
        ASSERT_EQ(img.height, size.height);
        const Rgba8 white{255, 255, 255, 255}, black{0, 0, 0, 255};
        int x = 0, y = 0;
        // The probes stay half a unit short of the ends at -2 and 2, so that edge smoothing cannot
        // touch them and pure white can be demanded.
        for (float wx : {-1.5f, 0.0f, 1.5f}) {
            test::WorldToPixel(wx, 0, size.width, size.height, x, y);
            EXPECT_EQ(img.At(x, y), white) << "on the line at x " << wx;
        }
        test::WorldToPixel(2.6f, 0, size.width, size.height, x, y);
        EXPECT_EQ(img.At(x, y), black) << "past the end";
        // The line is 0.4 wide and so reaches y 0.2; a probe at 0.6 is well clear of its soft
        // edge.
        test::WorldToPixel(0, 0.6f, size.width, size.height, x, y);
        EXPECT_EQ(img.At(x, y), black) << "above the line";
    }
}

// Each edge of the square is probed at its middle, away from the corners where two segments meet.
// The three cases change one thing at a time: first the loop flag, then the space the points are
// given in.
TEST_F(SceneRendererTest, LineRendererDrawsItsPathClosedWhenLooped) {
    NoGlow();
    struct Case {
        bool loop;
        bool worldSpace;
    };
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.loop ? "loop" : "open") + (c.worldSpace ? " world" : " local"));
        TestScene scene;
        SceneObject* o = scene.engine.scene().CreateObject("square");
        // In local space the object's placement moves the square by (1, 1).
        const glm::vec3 shift = c.worldSpace ? glm::vec3(0.0f) : glm::vec3(1, 1, 0);
        o->SetPosition(shift);
        auto* line = o->AddComponent<LineRenderer>();
        line->loop = c.loop;
        line->useWorldSpace = c.worldSpace;
        const glm::vec3 square[] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
        line->SetPositionCount(4);
        line->SetPositions(square);
        line->startWidth = line->endWidth = 0.3f;
        line->startColor = line->endColor = {0, 1, 0, 1};
        scene.Run(1);
        const Image img = test::RenderScene(*renderer, scene, 200, 200);
        // Adds the shift to each probe, so the same expectations serve both spaces. In local space
        // the bottom edge, for example, is looked up at (1, -1) instead of (0, -2).
        auto at = [&](float wx, float wy) {
            int x = 0, y = 0;
            test::WorldToPixel(wx + shift.x, wy + shift.y, 200, 200, x, y);
            return img.At(x, y);
        };
        const Rgba8 green{0, 255, 0, 255}, black{0, 0, 0, 255};
        EXPECT_EQ(at(0, -2), green);                  // bottom edge
        EXPECT_EQ(at(2, 0), green);                   // right edge
        EXPECT_EQ(at(0, 2), green);                   // top edge
        // Black in the middle shows that the path is drawn as a line and not filled.
        EXPECT_EQ(at(0, 0), black);                   // inside
        // Four points make three segments, from (-2, -2) round to (-2, 2). The left edge exists
        // only if looping joins the last point to the first.
        EXPECT_EQ(at(-2, 0), c.loop ? green : black); // the closing edge
    }
}

// Four different texels tell a flip on either axis, or swapped colour channels, from the right
// picture.
TEST_F(SceneRendererTest, SpriteShowsItsTextureUprightAndColoured) {
    NoGlow();
    TestScene scene;
    auto texture = std::make_shared<Texture>();
    texture->name = "quadrants";
    texture->width = 2;
    texture->height = 2;
    // Rows top to bottom: red, green / blue, white.
    texture->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto* sprite = scene.engine.scene().CreateObject("sprite")->AddComponent<SpriteRenderer>();
    sprite->texture = texture;
    // The size is in world units: the sprite covers -2 to 2 on both axes, so each of the two
    // texels in a row spans 2 units and has its centre at -1 or 1.
    sprite->size = {4, 4};
    sprite->additive = false;
    scene.Run(1);
    const Image img = test::RenderScene(*renderer, scene, 200, 200);
    auto at = [&](float wx, float wy) {
        int x = 0, y = 0;
        test::WorldToPixel(wx, wy, 200, 200, x, y);
        return img.At(x, y);
    };
    // Sampling is linear: look near the corners, where one texel rules.
    EXPECT_EQ(at(-1.8f, 1.8f), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(at(1.8f, 1.8f), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(at(-1.8f, -1.8f), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(at(1.8f, -1.8f), (Rgba8{255, 255, 255, 255}));
    // Half a unit past the right edge at x 2, so the background must be untouched.
    EXPECT_EQ(at(2.5f, 0), (Rgba8{0, 0, 0, 255}));

    // Changed after the last scene step on purpose: the renderer has to read the colour when it
    // draws, not when the scene advances.
    sprite->color = {0.5f, 0.5f, 0.5f, 1};
    const Image tinted = test::RenderScene(*renderer, scene, 200, 200);
    int x = 0, y = 0;
    test::WorldToPixel(1.8f, -1.8f, 200, 200, x, y);
    // The white texel times 0.5 gives 127.5, which may land on 127 or 128, hence the tolerance of
    // 1.
    EXPECT_NEAR(tinted.At(x, y).r, 128, 1);
}

TEST_F(SceneRendererTest, GlowFallsOffEvenlyAroundWhatWasDrawnAndLeavesTheRestAlone) {
    // A small bright square off the centre: the glow is worked out only around it, which
    // must not show. It falls off alike in all four directions, never rising again, and
    // ends in the exact background. A transparent sprite elsewhere changes nothing.
    const RgbaF background{0.1f, 0.0f, 0.2f, 1.0f};
    // The glow setting is not touched here, so the test relies on a new renderer starting with it
    // switched on.
    TestScene scene(background);
    SceneObject* square = scene.engine.scene().CreateObject("square");
    square->SetPosition({-1.5f, 1.0f, 0.0f});
    square->AddComponent<SpriteRenderer>()->size = {0.8f, 0.8f};
    SceneObject* hidden = scene.engine.scene().CreateObject("hidden");
    hidden->SetPosition({2.5f, -2.5f, 0.0f});
    auto* invisible = hidden->AddComponent<SpriteRenderer>();
    invisible->size = {2.0f, 2.0f};
    // Alpha 0 makes the sprite add no light, so neither it nor any glow of its own may show at its
    // place.
    invisible->color = {1, 1, 1, 0};
    scene.Run(1);
    constexpr int kSize = 300;
    const Image img = test::RenderScene(*renderer, scene, kSize, kSize);
    const Rgba8 bg = ToRgba8(background);
    // The square's own pixels, white; distances are from its edges.
    int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Full red marks the square: the background's red is only about 25, and the glow
            // beside the square has to stay below 255 for the box to be right.
            if (img.At(x, y).r == 255) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // The box starts inverted, with its minimum at 300 and maximum at -1, so finding no pixel
    // gives -301 and stops here before the probes read outside the picture. The square should be
    // about 24 pixels wide: 0.8 units at 30 pixels a unit.
    ASSERT_GT(x1 - x0, 10) << "the square does not show";
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Measures the glow as the rise of blue over the background, in byte steps. The background's
    // blue is about 51, so the largest possible lift is about 204 and the starting value 255 of
    // previous lets the first distance pass.
    const auto lift = [&](int x, int y) { return static_cast<int>(img.At(x, y).b) - bg.b; };

    int previous = 255;
    // Distances count outwards from the square's edges, not from its centre. Even the farthest,
    // 32, stays inside the picture on all four sides.
    for (const int d : {2, 8, 16, 24, 32}) {
        SCOPED_TRACE("distance " + std::to_string(d));
        const int right = lift(x1 + d, cy), left = lift(x0 - d, cy);
        const int up = lift(cx, y0 - d), down = lift(cx, y1 + d);
        EXPECT_GT(right, 0) << "no glow";
        // The tolerance grows with the brightness but has a floor: a lift of 80 allows 10 steps,
        // while a lift of 10 would allow 1 and is raised to 2, enough for rounding in a faint
        // glow.
        for (const int other : {left, up, down})
            EXPECT_NEAR(other, right, std::max(2, right / 8)) << "the glow is cut on one side";
        // Equal is allowed, because two neighbouring distances can round to the same byte far out.
        EXPECT_LE(right, previous);
        previous = right;
    }
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The square's centre is near pixel (105, 120), so the checked part begins near x 215
            // and y 230. That takes in the centre of the transparent sprite near (225, 225).
            // ASSERT ends the test at the first wrong pixel instead of printing thousands of them.
            if (std::abs(x - cx) > 110 || std::abs(y - cy) > 110) {
                ASSERT_EQ(img.At(x, y), bg) << "at " << x << "," << y;
            }
        }
    }
}

// A texture whose byte count does not match its size must neither be uploaded as it is nor stop
// the frame: the sprite falls back to plain white.
TEST_F(SceneRendererTest, BadTextureDrawsWhiteAndIsReportedOnce) {
    NoGlow();
    TestScene scene;
    auto texture = std::make_shared<Texture>();
    texture->name = "broken";
    texture->width = 4;
    texture->height = 4;
    // The bytes present are all zero, so a white pixel later can only come from the fallback and
    // not from this data.
    texture->rgba.assign(10, 0); // not 4 * 4 * 4 bytes
    auto* sprite = scene.engine.scene().CreateObject("sprite")->AddComponent<SpriteRenderer>();
    sprite->texture = texture;
    sprite->size = {2, 2};
    scene.Run(1);
    // Cleared after the scene step, so that the count below takes in just what the two renders
    // report.
    scene.engine.log().Clear();
    // This first picture is thrown away. It is there so that the second render meets the same bad
    // texture again and shows whether the warning is repeated.
    test::RenderScene(*renderer, scene, 100, 100);
    const Image img = test::RenderScene(*renderer, scene, 100, 100);
    EXPECT_EQ(img.At(50, 50), (Rgba8{255, 255, 255, 255}));
    int warnings = 0;
    // Counts warnings that carry the texture's name, so unrelated messages do not disturb the
    // result.
    for (const LogLine& l : scene.engine.log().lines())
        warnings += l.level == LogLevel::Warning && l.text.find("broken") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// The scene is empty, so each pixel that differs from the background belongs to the text. Sorting
// those pixels by place tells whether the text stays in its rectangle and on which side of the
// middle it lies.
TEST_F(SceneRendererTest, LabelDrawsTextInsideItsRectangleOnTheAnchoredSide) {
    struct Case {
        TextAnchor anchor;
        bool expectLeftHalf, expectRightHalf;
    };
    const Case cases[] = {{TextAnchor::UpperLeft, true, false},
                          {TextAnchor::MiddleCenter, true, true},
                          {TextAnchor::LowerRight, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        TestScene scene({0, 0, 0.13333334f, 1});
        scene.Run(1);
        const ScreenRect rect{20, 30, 260, 80};
        TextStyle style;
        style.alignment = c.anchor;
        style.fontSize = 26;
        style.textColor = {1, 1, 1, 1};
        // The label is recorded first and drawn later: labels() hands the list of this pass to
        // DrawLabels.
        scene.engine.gui().BeginPass();
        scene.engine.gui().Label(rect, "60 FPS", style);
        // Render comes before DrawLabels because the text goes on top of the finished frame, and
        // the capture comes last. These steps are spelled out because the label has to get in
        // between drawing and reading.
        renderer->Render(scene.engine.scene(), *scene.camera, 300, 200);
        renderer->DrawLabels(scene.engine.gui().labels());
        const Image img = test::Capture(*renderer);
        const Rgba8 bg = ToRgba8(scene.camera->backgroundColor);
        int inside = 0, outside = 0, left = 0, right = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                // Soft glyph edges count as text too, since anything but the exact background goes
                // on to the sorting below.
                if (img.At(x, y) == bg)
                    continue;
                const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
                // The rectangle is half-open: x from 20 to 279 and y from 30 to 109 are inside,
                // and the middle lies at x 150. Rows count downwards both in the picture and in
                // the rectangle, so no flip is needed.
                const bool in = fx >= rect.x && fx < rect.x + rect.width && fy >= rect.y &&
                                fy < rect.y + rect.height;
                (in ? inside : outside)++;
                (fx < rect.x + rect.width / 2 ? left : right)++;
                // Blending the glyphs must keep the frame opaque, even at half-covered edge
                // pixels.
                EXPECT_EQ(img.At(x, y).a, 255);
            }
        }
        EXPECT_GT(inside, 100);
        EXPECT_EQ(outside, 0);
        // Tests for presence and for absence at once: with UpperLeft, a single text pixel at x 150
        // or beyond fails the second line.
        EXPECT_EQ(left > 0, c.expectLeftHalf);
        EXPECT_EQ(right > 0, c.expectRightHalf);
    }
}

// One particle flies straight out from the centre, so its trail is a straight line whose points
// can be worked out from the particle's position alone.
TEST_F(SceneRendererTest, TextureRunsFromHeadToTailAlongTheTrail) {
    NoGlow();
    TestScene scene;
    // Left half red (the head), right half blue (the tail).
    auto texture = std::make_shared<Texture>();
    texture->name = "head-tail";
    texture->width = 2;
    texture->height = 1;
    texture->rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    ParticleSystem* emitter =
        scene.AddEmitter(ColorSetting::FromColor({1, 1, 1, 1}), [](ParticleSystem& ps) {
            ps.emission.enabled = false;
            ps.shape.radius = 0;
            ps.trails.lifetime = 1;
            ps.trails.widthMultiplier = 0.5f;
        });
    // The texture goes on the trail's own material; the particle's material is left as it was.
    emitter->renderer()->trailMaterial->SetTexture("_MainTex", texture);
    // Emission is switched off above, so this is the only particle, and the one trail cannot be
    // crossed by others.
    emitter->Emit(1);
    scene.Run(50); // 0.83 s at 2 units a second: a trail of about 1.7 units
    Particle p;
    // Stops the test if there is no particle to copy, because p would then hold no real position.
    ASSERT_EQ(emitter->GetParticles({&p, 1}), 1);
    // With a shape radius of 0 the particle starts at the origin, so its position doubles as its
    // direction of flight and the trail lies between the two.
    const glm::vec3 dir = glm::normalize(p.position);
    const glm::vec3 nearHead = p.position - dir * 0.2f;
    // On a trail of about 1.67 units, 0.2 and 1.4 behind the head are about 12 and 84 percent of
    // the way. Both lie outside the texel centres at 25 and 75 percent, so linear filtering leaves
    // one colour dominant at each probe.
    const glm::vec3 nearTail = p.position - dir * 1.4f;
    const Image img = test::RenderScene(*renderer, scene, 200, 200);
    int x = 0, y = 0;
    test::WorldToPixel(nearHead.x, nearHead.y, 200, 200, x, y);
    const Rgba8 head = img.At(x, y);
    test::WorldToPixel(nearTail.x, nearTail.y, 200, 200, x, y);
    const Rgba8 tail = img.At(x, y);
    EXPECT_GT(head.r, 200) << test::Describe(head);
    EXPECT_LT(head.b, 60) << test::Describe(head);
    EXPECT_GT(tail.b, 150) << test::Describe(tail);
    EXPECT_LT(tail.r, 60) << test::Describe(tail);
}

// Trails of similar length are drawn together, each as long as the longest of them: every
// trail must show where it runs and nothing may reach past it, with a few trails or many.
TEST_F(SceneRendererTest, TrailsDrawnTogetherLightOnlyWhereTheyRun) {
    NoGlow();
    struct Case {
        const char* name;
        int columns, rows, sizePx;
    };
    const Case cases[] = {{"a row of five", 5, 1, 200}, {"a grid of 720", 30, 24, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Columns across x from -4 to 4, rows up y from -4 to 4; each trail starts a fifth
        // into its cell and runs up for half a second at 0.8 to 0.96 cell heights a second,
        // so neighbours differ in length by a few points.
        const float dx = 8.0f / static_cast<float>(c.columns);
        const float dy = 8.0f / static_cast<float>(c.rows);
        const float halfWidth = 0.125f * dx;
        TestScene scene;
        ParticleSystem* emitter =
            scene.AddEmitter(ColorSetting::FromColor({1, 1, 1, 1}), [&](ParticleSystem& ps) {
                ps.emission.enabled = false;
                ps.main.startLifetime = {10, 10};
                ps.trails.lifetime = 1;
                ps.trails.minVertexDistance = 0.02f * dy;
                ps.trails.maxPointsPerTrail = 64;
                ps.trails.widthMultiplier = 2.0f * halfWidth;
            });
        const int n = c.columns * c.rows;
        emitter->Emit(n);
        std::vector<Particle> particles(static_cast<std::size_t>(n));
        ASSERT_EQ(emitter->GetParticles(particles), n);
        auto start = [&](int i) {
            return glm::vec2(-4.0f + dx * (static_cast<float>(i % c.columns) + 0.5f),
                             -4.0f + dy * (static_cast<float>(i / c.columns) + 0.2f));
        };
        auto speed = [&](int i) { return dy * (0.8f + 0.04f * static_cast<float>(i % 5)); };
        for (int i = 0; i < n; ++i) {
            Particle& p = particles[static_cast<std::size_t>(i)];
            p.position = glm::vec3(start(i), 0.0f);
            p.velocity = {0.0f, speed(i), 0.0f};
            p.startSize = 1;
        }
        emitter->SetParticles(particles, n);
        scene.Run(30);
        const Image img = test::RenderScene(*renderer, scene, c.sizePx, c.sizePx);
        const float perUnit = static_cast<float>(c.sizePx) / (2.0f * TestScene::kOrthoSize);
        const float slack = 1.5f / perUnit + halfWidth; // pixel rounding and the ribbon's half
        const Rgba8 background{0, 0, 0, 255};
        int stray = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                if (img.At(x, y) == background)
                    continue;
                // The trail of the cell this pixel is in: lit only on it.
                const glm::vec2 at((static_cast<float>(x) + 0.5f) / perUnit - TestScene::kOrthoSize,
                                   TestScene::kOrthoSize -
                                       (static_cast<float>(y) + 0.5f) / perUnit);
                const int column =
                    std::clamp(static_cast<int>(std::floor((at.x + 4.0f) / dx)), 0, c.columns - 1);
                const int row =
                    std::clamp(static_cast<int>(std::floor((at.y + 4.0f) / dy)), 0, c.rows - 1);
                const int i = row * c.columns + column;
                const glm::vec2 from = start(i);
                const float to = from.y + speed(i) * 30.0f * TestScene::kStep;
                stray +=
                    std::abs(at.x - from.x) > slack || at.y < from.y - slack || at.y > to + slack;
            }
        }
        EXPECT_EQ(stray, 0);
        int dark = 0;
        for (int i = 0; i < n; ++i) {
            const glm::vec2 from = start(i);
            const float middle = from.y + 0.5f * speed(i) * 30.0f * TestScene::kStep;
            int px = 0, py = 0;
            test::WorldToPixel(from.x, middle, c.sizePx, c.sizePx, px, py);
            dark += img.At(px, py) == background;
        }
        EXPECT_EQ(dark, 0) << "of " << n << " trails, this many are not lit halfway along";
    }
}

TEST_F(SceneRendererTest, HalfSizeTrailsLightTheSamePlacesAsFullSizeOnes) {
    NoGlow();
    renderer->settings().msaaSamples = 1;
    struct Light {
        double sum[3] = {0, 0, 0};
        double cx = 0, cy = 0;
        int stray = 0;
        bool alphaKept = true;
    };
    // The frame is the background outside the trails; half alpha shows whether anything
    // wrote the alpha that a window's compositor reads.
    const Rgba8 bg{0, 0, 0, 127};
    auto light = [&](float scale, int w, int h) {
        TestScene scene({0, 0, 0, 0.5f});
        scene.AddEmitter(
            ColorSetting::FromGradient(test::TwoKeyGradient({1, 0.5f, 0, 1}, {0.2f, 0.4f, 1, 1})));
        scene.Run(60);
        renderer->settings().trailScale = scale;
        const Image img = test::RenderScene(*renderer, scene, w, h);
        Light l;
        double weight = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const Rgba8 p = img.At(x, y);
                l.alphaKept = l.alphaKept && p.a == bg.a;
                l.sum[0] += p.r;
                l.sum[1] += p.g;
                l.sum[2] += p.b;
                const double v = p.r + p.g + p.b;
                l.cx += v * x;
                l.cy += v * y;
                weight += v;
                // The emitter sends particles at most 4 units out in two seconds, so
                // everything beyond 4.5 units from the centre is background.
                const float perUnit = static_cast<float>(h) / (2.0f * TestScene::kOrthoSize);
                const float dx =
                    (static_cast<float>(x) + 0.5f - 0.5f * static_cast<float>(w)) / perUnit;
                const float dy =
                    (static_cast<float>(y) + 0.5f - 0.5f * static_cast<float>(h)) / perUnit;
                if (dx * dx + dy * dy > 4.5f * 4.5f && !(p == bg))
                    ++l.stray;
            }
        }
        if (weight > 0) {
            l.cx /= weight;
            l.cy /= weight;
        }
        return l;
    };
    const struct { int w, h; } sizes[] = {{200, 200}, {121, 201}};
    // With the glow on, the glow takes the trails' layer in and adds it with its own light.
    for (const bool glow : {false, true}) {
        renderer->settings().bloom = glow;
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) +
                         (glow ? " with glow" : ""));
            const Light full = light(1.0f, size.w, size.h);
            ASSERT_GT(full.sum[0], 1000.0);
            for (const float scale : {0.8f, 0.65f, 0.55f, 0.5f}) {
                SCOPED_TRACE(scale);
                const Light reduced = light(scale, size.w, size.h);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(reduced.sum[k] / full.sum[k], 1.0, 0.15) << "channel " << k;
                EXPECT_NEAR(reduced.cx, full.cx, 1.5);
                EXPECT_NEAR(reduced.cy, full.cy, 1.5);
                EXPECT_EQ(reduced.stray, 0);
                EXPECT_TRUE(reduced.alphaKept);
            }
        }
    }
}

// A frame of trails alone is made in one pass from their layer; anything else on
// screen (here a sprite left of the view, which adds no pixel) sends the frame the general
// way, through the offscreen image. Both must give the same picture.
TEST_F(SceneRendererTest, FrameMadeFromTheTrailLayerMatchesTheGeneralWay) {
    const struct { int w, h; } sizes[] = {{200, 200}, {121, 201}};
    for (const bool glow : {false, true}) {
        for (const auto& size : sizes) {
          for (const float scale : {0.5f, 0.65f, 1.0f}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " at " +
                         std::to_string(scale) + (glow ? " with glow" : ""));
            renderer = std::make_unique<SceneRenderer>();
            renderer->settings().msaaSamples = 1;
            renderer->settings().trailScale = scale;
            renderer->settings().bloom = glow;
            const RgbaF background{0.05f, 0.0f, 0.2f, 0.5f};
            TestScene scene(background);
            // Dim enough that nothing saturates, glow included: where light clips, the two
            // ways clip it before and after filtering and may differ there.
            scene.AddEmitter(ColorSetting::FromGradient(
                test::TwoKeyGradient({0.15f, 0.075f, 0, 1}, {0.03f, 0.06f, 0.15f, 1})));
            scene.Run(60);
            const Image fromLayer = test::RenderScene(*renderer, scene, size.w, size.h);
            auto* aside =
                scene.engine.scene().CreateObject("aside")->AddComponent<SpriteRenderer>();
            aside->size = {0.5f, 0.5f};
            aside->additive = true;
            aside->sceneObject().SetPosition({-40, 0, 0});
            const Image general = test::RenderScene(*renderer, scene, size.w, size.h);

            const Rgba8 bg = ToRgba8(background);
            ASSERT_GT(general.CountNot(bg), 500);
            int worst = 0, differ = 0, bgChanged = 0;
            double total = 0;
            for (int y = 0; y < general.height; ++y) {
                for (int x = 0; x < general.width; ++x) {
                    const Rgba8 a = fromLayer.At(x, y), b = general.At(x, y);
                    const int d = test::ChannelDifference(a, b);
                    worst = std::max(worst, d);
                    differ += d > 2 ? 1 : 0;
                    total += d;
                    // The background stays exact wherever the general way left it.
                    bgChanged += b == bg && !(a == bg) && d > 1 ? 1 : 0;
                }
            }
            const int pixels = general.width * general.height;
            // The glow is built from the layer instead of the finished frame and reaches the
            // frame through one more bilinear step: a few levels here and there, most at odd
            // sizes, where the half-size images do not halve the frame exactly (measured: at
            // most 4 levels, 2 % of the pixels by more than 2, a mean of 0.4 at 121x201; a
            // glow 30 % weaker fails with 15 levels, 16 % of the pixels and a mean of 1.2).
            // Lost or misplaced glow or light is tens of levels over hundreds of pixels.
            EXPECT_LE(worst, glow ? 8 : 3);
            EXPECT_LT(differ, glow ? pixels / 20 : pixels / 1000);
            EXPECT_LT(total / pixels, glow ? 0.6 : 0.1);
            EXPECT_EQ(bgChanged, 0);
          }
        }
    }
}

// A window's framebuffer handed to DrawStraightInto gets the lightest frames drawn in it
// directly (Present has nothing to copy), and every other frame copied in by Present; either
// way it ends up holding what the offscreen frame holds.
TEST_F(SceneRendererTest, StraightIntoAWindowFramebufferOrCopiedThere) {
    const int w = 160, h = 120;
    gl::Texture windowTexture;
    gl::Framebuffer window;
    gl::MakeColorTarget(windowTexture, window, GL_RGBA8, w, h);
    // Rows bottom up: compared only with each other.
    auto readWindow = [&] {
        return Image{w, h, test::ReadTextureLevel(windowTexture.id(), 0, w, h)};
    };
    auto clearWindow = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, window.id());
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    struct Case {
        const char* name;
        float trailScale;
        bool sprite;
        bool straight; // drawn into the window by Render itself
        int samples = 1;
    };
    const Case cases[] = {
        {"half-size trails alone", 0.5f, false, true},
        {"trails at 0.65 of the size alone", 0.65f, false, true},
        {"full-size trails alone", 1.0f, false, true},
        {"multisampled full-size trails", 1.0f, false, false, 4},
        {"half-size trails and a sprite", 0.5f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto offscreen = std::make_unique<SceneRenderer>();
        auto straight = std::make_unique<SceneRenderer>();
        for (SceneRenderer* r : {offscreen.get(), straight.get()}) {
            r->settings().msaaSamples = c.samples;
            r->settings().trailScale = c.trailScale;
        }
        straight->DrawStraightInto(window.id());
        TestScene scene({0.1f, 0.2f, 0.3f, 1});
        scene.AddEmitter(ColorSetting::FromColor({1, 1, 1, 1}));
        if (c.sprite)
            scene.engine.scene().CreateObject("sprite")->AddComponent<SpriteRenderer>();
        scene.Run(60);

        offscreen->Render(scene.engine.scene(), *scene.camera, w, h);
        clearWindow();
        offscreen->Present(window.id());
        const Image expected = readWindow();
        ASSERT_GT(expected.CountNot(ToRgba8(RgbaF{0.1f, 0.2f, 0.3f, 1})), 100);

        clearWindow();
        straight->Render(scene.engine.scene(), *scene.camera, w, h);
        const Image afterRender = readWindow();
        straight->Present(window.id());
        const Image afterPresent = readWindow();
        EXPECT_EQ(afterPresent.rgba, expected.rgba);
        EXPECT_EQ(afterRender.rgba == expected.rgba, c.straight);
        // ReadPixels reads the frame wherever it was drawn.
        EXPECT_EQ(test::Capture(*straight).rgba, test::Capture(*offscreen).rgba);
        offscreen.reset();
        straight.reset();
    }
}

// A step whose frames go straight into the window keeps no offscreen frame; a step that
// needs one again gets it back and draws what a renderer that never let it go draws.
TEST_F(SceneRendererTest, OffscreenFrameIsLetGoWhileFramesGoStraightIntoTheWindow) {
    const int w = 160, h = 120;
    gl::Texture windowTexture;
    gl::Framebuffer window;
    gl::MakeColorTarget(windowTexture, window, GL_RGBA8, w, h);
    TestScene scene({0.1f, 0.2f, 0.3f, 1});
    scene.AddEmitter(ColorSetting::FromColor({1, 1, 1, 1}));
    scene.Run(60);
    renderer->DrawStraightInto(window.id());
    auto offscreenOnly = std::make_unique<SceneRenderer>();

    struct Case {
        const char* name;
        float trailScale;
        int samples;
        int widthPx;
        bool held;
    };
    const Case cases[] = {
        {"multisampled", 1.0f, 4, w, true},
        {"half-size trails alone", 0.5f, 1, w, false},
        {"multisampled again", 1.0f, 4, w, true},
        {"full-size trails alone", 1.0f, 1, w, false},
        {"trails at 0.65 of the size alone", 0.65f, 1, w, false},
        {"multisampled at another size", 1.0f, 4, w / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (SceneRenderer* r : {renderer.get(), offscreenOnly.get()}) {
            r->settings().trailScale = c.trailScale;
            r->settings().msaaSamples = c.samples;
            r->Render(scene.engine.scene(), *scene.camera, c.widthPx, h);
        }
        EXPECT_EQ(renderer->holdsOffscreenFrame(), c.held);
        EXPECT_TRUE(offscreenOnly->holdsOffscreenFrame());
        EXPECT_EQ(test::Capture(*renderer).rgba, test::Capture(*offscreenOnly).rgba);
    }
    offscreenOnly.reset();
}

// A window's framebuffer on a CPU rasteriser is eight-bit BGRA, where llvmpipe draws the
// frame made from the trail layer on a fast path of its own (fixed-point filtering): the
// frame there must be the one drawn offscreen, to within rounding.
TEST_F(SceneRendererTest, FrameStraightIntoAnEightBitBgraWindowIsTheOffscreenFrame) {
    const struct { int w, h; } sizes[] = {{160, 120}, {121, 201}};
    for (const bool glow : {false, true}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) +
                         (glow ? " with glow" : ""));
            const int w = size.w, h = size.h;
            gl::Texture bgraTexture, rgbaTexture;
            gl::Framebuffer bgra, rgba;
            gl::MakeBgraColorTarget(bgraTexture, bgra, w, h);
            gl::MakeColorTarget(rgbaTexture, rgba, GL_RGBA8, w, h);
            auto offscreen = std::make_unique<SceneRenderer>();
            auto straight = std::make_unique<SceneRenderer>();
            for (SceneRenderer* r : {offscreen.get(), straight.get()}) {
                r->settings().msaaSamples = 1;
                r->settings().trailScale = 0.5f;
                r->settings().bloom = glow;
            }
            straight->DrawStraightInto(bgra.id());
            // A window holds what was there before, here a colour no frame has.
            glBindFramebuffer(GL_FRAMEBUFFER, bgra.id());
            glClearColor(1, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            const RgbaF background{0.1f, 0.05f, 0.2f, 1};
            TestScene scene(background);
            scene.AddEmitter(ColorSetting::FromGradient(
                test::TwoKeyGradient({0.15f, 0.075f, 0, 1}, {0.03f, 0.06f, 0.15f, 1})));
            scene.Run(60);

            offscreen->Render(scene.engine.scene(), *scene.camera, w, h);
            offscreen->Present(rgba.id());
            const Image expected{w, h, test::ReadTextureLevel(rgbaTexture.id(), 0, w, h)};
            ASSERT_GT(expected.CountNot(ToRgba8(background)), 300);
            straight->Render(scene.engine.scene(), *scene.camera, w, h);
            const Image window{w, h, test::ReadTextureLevel(bgraTexture.id(), 0, w, h)};

            int worst = 0;
            double total = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int d = test::ChannelDifference(window.At(x, y), expected.At(x, y));
                    worst = std::max(worst, d);
                    total += d;
                }
            }
            // The two filterings round differently: at most 2 levels (measured: 2, on up to 5 %
            // of the pixels, a mean of at most 0.26). Swapped channels, a shifted or flipped
            // spread or lost light are tens of levels.
            EXPECT_LE(worst, 2);
            EXPECT_LT(total / (w * h), 0.4);
            offscreen.reset();
            straight.reset();
        }
    }
}

TEST_F(SceneRendererTest, AFrameFromTheTrailLayerCoversTheWholeWindowItIsDrawnInto) {
    // A small figure in the middle of a window that holds an older image: the frame is
    // written straight into the window, and nothing of the older image may be left.
    constexpr int kSize = 320;
    const Rgba8 older{255, 0, 255, 255};
    for (const bool glow : {false, true}) {
        SCOPED_TRACE(glow ? "with glow" : "no glow");
        gl::Texture texture;
        gl::Framebuffer window;
        gl::MakeBgraColorTarget(texture, window, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, window.id());
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        auto straight = std::make_unique<SceneRenderer>();
        straight->settings().msaaSamples = 1;
        straight->settings().trailScale = 0.5f;
        straight->settings().bloom = glow;
        straight->DrawStraightInto(window.id());
        const RgbaF background{0.1f, 0.05f, 0.2f, 1};
        TestScene scene(background);
        scene.AddEmitter(ColorSetting::FromColor({1, 1, 1, 1}), [](ParticleSystem& ps) {
            ps.main.startSpeed = {0.3f, 0.3f};
            ps.main.startLifetime = {1, 1};
        });
        scene.Run(60);
        straight->Render(scene.engine.scene(), *scene.camera, kSize, kSize);
        const Image frame{kSize, kSize, test::ReadTextureLevel(texture.id(), 0, kSize, kSize)};

        const Rgba8 bg = ToRgba8(background);
        int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1, leftOver = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Rgba8 p = frame.At(x, y);
                leftOver += p == older;
                if (p != bg) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        }
        EXPECT_EQ(leftOver, 0) << "pixels of the older image are left";
        // The figure is drawn and leaves background on all four sides.
        ASSERT_LE(x0, x1);
        EXPECT_GT(x0, 40);
        EXPECT_GT(y0, 40);
        EXPECT_LT(x1, kSize - 40);
        EXPECT_LT(y1, kSize - 40);
        straight.reset();
    }
}

TEST_F(SceneRendererTest, OpaqueSpriteDrawnAfterHalfSizeTrailsHidesThem) {
    renderer->settings().msaaSamples = 1;
    renderer->settings().trailScale = 0.5f;
    for (const bool glow : {false, true}) {
        SCOPED_TRACE(glow ? "with glow" : "no glow");
        renderer->settings().bloom = glow;
        TestScene scene;
        scene.AddEmitter(ColorSetting::FromColor({1, 1, 1, 1}));
        auto texture = std::make_shared<Texture>();
        texture->name = "opaque blue";
        texture->width = 1;
        texture->height = 1;
        texture->rgba = {0, 0, 255, 255};
        auto* sprite = scene.engine.scene().CreateObject("sprite")->AddComponent<SpriteRenderer>();
        sprite->texture = texture;
        sprite->size = {2, 2};
        sprite->additive = false;
        sprite->sortingOrder = 1; // over the trails
        scene.Run(60);
        const Image img = test::RenderScene(*renderer, scene, 200, 200);
        int x = 0, y = 0;
        test::WorldToPixel(0.5f, 0.5f, 200, 200, x, y);
        const Rgba8 inside = img.At(x, y);
        // The trails run right through the sprite's middle: none of their white may show
        // there (the glow, drawn over everything, may add a little).
        EXPECT_LT(inside.r, glow ? 90 : 1) << test::Describe(inside);
        EXPECT_GT(inside.b, 250) << test::Describe(inside);
        // Left of it (x from -3 to -1.25) the trails are drawn.
        int lit = 0;
        for (int py = 0; py < img.height; ++py)
            for (int px = 40; px < 75; ++px)
                lit += img.At(px, py).r > 100 ? 1 : 0;
        EXPECT_GT(lit, 0);
    }
}

// Each step a CPU rasteriser is offered draws its own picture, a little softer than the one
// before: no step that costs time for the same bytes, none that loses the figure.
TEST_F(SceneRendererTest, EachStepACpuRasteriserIsOfferedDrawsItsOwnPicture) {
    FrameQuality steps("llvmpipe (LLVM 15.0.6, 256 bits)");
    ASSERT_GE(steps.stepCount(), 4);
    TestScene scene({0.02f, 0.0f, 0.08f, 1});
    scene.AddEmitter(
        ColorSetting::FromGradient(test::TwoKeyGradient({1, 0.3f, 0.6f, 1}, {0.2f, 0.6f, 1, 1})));
    scene.Run(60);
    std::vector<Image> images;
    for (int step = 0; step < steps.stepCount(); ++step) {
        steps.Choose({QualityChoice::Mode::Step, step});
        renderer = std::make_unique<SceneRenderer>(steps.settings());
        images.push_back(test::RenderScene(*renderer, scene, 240, 320));
    }
    const Rgba8 bg = ToRgba8(RgbaF{0.02f, 0.0f, 0.08f, 1});
    ASSERT_GT(images[0].CountNot(bg), 2000);
    for (std::size_t i = 1; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(images[i].rgba, images[i - 1].rgba);
        double total = 0, light = 0, bestLight = 0;
        for (int y = 0; y < images[i].height; ++y) {
            for (int x = 0; x < images[i].width; ++x) {
                const Rgba8 a = images[i].At(x, y), b = images[0].At(x, y);
                total += test::ChannelDifference(a, images[i - 1].At(x, y));
                light += a.r + a.g + a.b;
                bestLight += b.r + b.g + b.b;
            }
        }
        // The same figure, as bright: a few levels apart on average, not a lost trail.
        EXPECT_LT(total / (images[i].width * images[i].height), 3.0);
        EXPECT_NEAR(light / bestLight, 1.0, 0.05);
    }
}

TEST_F(SceneRendererTest, WhatAFrameDrewIsGoneWhenTheNextDrawsNothing) {
    struct Case {
        const char* name;
        int samples;
        bool glow;
        float trailScale;
        bool label;
    };
    const Case cases[] = {
        {"plain", 1, false, 1.0f, false},
        {"glow", 1, true, 1.0f, false},
        {"multisampled glow", 4, true, 1.0f, false},
        {"half-size trails and glow", 1, true, 0.5f, false},
        {"trails at 0.65 of the size and glow", 1, true, 0.65f, false},
        {"a label", 1, true, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer = std::make_unique<SceneRenderer>();
        renderer->settings().msaaSamples = c.samples;
        renderer->settings().bloom = c.glow;
        renderer->settings().trailScale = c.trailScale;
        TestScene scene({0.1f, 0.2f, 0.3f, 1});
        ParticleSystem* emitter = scene.AddEmitter(ColorSetting::FromColor({1, 1, 1, 1}));
        scene.Run(60);
        const Image drawn = test::RenderScene(*renderer, scene, 160, 120);
        const Rgba8 bg = ToRgba8(RgbaF{0.1f, 0.2f, 0.3f, 1});
        ASSERT_GT(drawn.CountNot(bg), 100);
        if (c.label) {
            scene.engine.gui().BeginPass();
            TextStyle style;
            scene.engine.gui().Label({0, 0, 150, 40}, "16.7 ms", style);
            renderer->DrawLabels(scene.engine.gui().labels());
            ASSERT_GT(test::Capture(*renderer).CountNot(bg), drawn.CountNot(bg));
        }
        emitter->renderer()->SetEnabled(false);
        const Image empty = test::RenderScene(*renderer, scene, 160, 120);
        EXPECT_EQ(empty.CountNot(bg), 0);
        // A new background colour is the whole frame's.
        scene.camera->backgroundColor = {0.5f, 0.25f, 0.75f, 1};
        const Image recoloured = test::RenderScene(*renderer, scene, 160, 120);
        EXPECT_EQ(recoloured.CountNot(ToRgba8(scene.camera->backgroundColor)), 0);
    }
}

TEST_F(SceneRendererTest, SteadyFrameAllocatesNothing) {
    TestScene scene;
    scene.AddEmitter(ColorSetting::FromColor({1, 0.5f, 0.2f, 1}));
    auto* line = scene.engine.scene().CreateObject("line")->AddComponent<LineRenderer>();
    line->SetPositionCount(3);
    line->SetPosition(1, {1, 1, 0});
    line->SetPosition(2, {2, 0, 0});
    scene.engine.scene().CreateObject("sprite")->AddComponent<SpriteRenderer>();
    TextStyle style;
    std::vector<std::uint8_t> pixels;
    long allocations = 0;
    auto frame = [&] {
        scene.Run(1);
        scene.engine.gui().BeginPass();
        scene.engine.gui().Label({0, 0, 100, 20}, "16.7 ms", style);
        test::AllocationCounter counter;
        renderer->Render(scene.engine.scene(), *scene.camera, 160, 120);
        renderer->DrawLabels(scene.engine.gui().labels());
        renderer->ReadPixels(pixels);
        allocations += counter.count();
    };
    // Emission fills the pool during the first second and a half; then it is steady.
    for (int i = 0; i < 120; ++i)
        frame();
    allocations = 0;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(allocations, 0);
    // Trails at half size go through an image of their own, made once.
    renderer->settings().trailScale = 0.5f;
    for (int i = 0; i < 3; ++i)
        frame();
    allocations = 0;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(allocations, 0) << "with the trails at half size";
}

} // namespace
} // namespace wp
