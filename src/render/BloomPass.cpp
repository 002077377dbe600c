#include "render/BloomPass.h"

#include "render/GlTexture.h"

#include <algorithm>
#include <cmath>

namespace wp {

namespace {

// Four bilinear taps a texel off the centre: a 4x4 tent per output texel.
constexpr const char* kDownsampleFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uSource;
uniform vec2 uTexel;
uniform vec3 uSubtract;
in vec2 vUv;
out vec4 outColor;
void main() {
    vec3 c = texture(uSource, vUv + vec2(-uTexel.x, -uTexel.y)).rgb
           + texture(uSource, vUv + vec2( uTexel.x, -uTexel.y)).rgb
           + texture(uSource, vUv + vec2(-uTexel.x,  uTexel.y)).rgb
           + texture(uSource, vUv + vec2( uTexel.x,  uTexel.y)).rgb;
    outColor = vec4(max(0.25 * c - uSubtract, 0.0), 1.0);
}
)";

// One bilinear tap between four texels: their average, for a level half its source's size.
constexpr const char* kHalveFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uSource;
in vec2 vUv;
out vec4 outColor;
void main() {
    outColor = vec4(texture(uSource, vUv).rgb, 1.0);
}
)";

// Nine-tap Gaussian in five bilinear fetches.
constexpr const char* kBlurFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uSource;
uniform vec2 uStep;
in vec2 vUv;
out vec4 outColor;
void main() {
    vec3 c = texture(uSource, vUv).rgb * 0.2270270270;
    c += (texture(uSource, vUv + uStep * 1.3846153846).rgb +
          texture(uSource, vUv - uStep * 1.3846153846).rgb) * 0.3162162162;
    c += (texture(uSource, vUv + uStep * 3.2307692308).rgb +
          texture(uSource, vUv - uStep * 3.2307692308).rgb) * 0.0702702703;
    outColor = vec4(c, 1.0);
}
)";

// The glow's two levels weighted into one image at a quarter of the frame's size, so the
// pass over the frame reads one texture, not two. Light above 1 is clamped: the frame
// would be white there anyway.
constexpr const char* kCombineFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uNear;
uniform sampler2D uFar;
uniform vec2 uWeights;
in vec2 vUv;
out vec4 outColor;
void main() {
    vec3 glow = texture(uNear, vUv).rgb * uWeights.x + texture(uFar, vUv).rgb * uWeights.y;
    // No alpha: added onto a frame, it leaves the frame's.
    outColor = vec4(min(glow, 1.0), 0.0);
}
)";

// Only the glow: it is blended onto the scene, which is already in the framebuffer.
constexpr const char* kCompositeFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uGlow;
in vec2 vUv;
out vec4 outColor;
void main() {
    outColor = vec4(texture(uGlow, vUv).rgb, 0.0);
}
)";

// A plain filtered copy of an eight-bit image drawn as one rectangle: what Mesa's CPU
// rasteriser runs on its fast path, at a quarter of the cost of shading each pixel, when the
// framebuffer is eight-bit BGRA too (a window's is), blended or not. The frame made from the
// trail layer is built of such copies only: the background, plus the layer texel for texel,
// plus the glow, summed at the layer's size (each sum clips at white), then spread over the
// frame with bilinear filtering, written without blending, so the frame is never read. So light
// clips at white before it is filtered, not after as in the general way: that shows only
// as a fringe a few levels darker beside pixels already white. Where all four texels read
// hold the background, so does the pixel.
constexpr const char* kSpreadFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uLight;
in vec2 vUv;
out vec4 outColor;
void main() {
    outColor = texture(uLight, vUv);
}
)";

// The whole viewport as two triangles that share a diagonal, which a rasteriser may take as
// one rectangle.
constexpr const char* kRectangleVertex = R"(#version 300 es
precision highp float;
out vec2 vUv;
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                    vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
    vec2 p = corners[gl_VertexID];
    vUv = 0.5 * p + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// How far the glow is drawn beyond what was drawn, in frame pixels. The downsampling tents
// and the two blurs spread light over about 73 pixels, but as a bell about 14 pixels wide
// (one standard deviation): past 56 pixels even a wide area of full white adds less than a
// fiftieth of a level, which rounds to nothing, and the glow's passes skip that border.
constexpr float kReachPx = 56.0f;
// Texels past the frame light's region that are cleared, so that the reads that reach past
// it find the background, never an older frame's light.
constexpr int kClearMargin = 6;

int Half(int v) {
    return v > 1 ? (v + 1) / 2 : 1;
}

} // namespace

BloomPass::BloomPass()
    : downsample_("glow downsample", gl::kFullScreenVertex, kDownsampleFragment),
      halve_("glow halving", gl::kFullScreenVertex, kHalveFragment),
      blur_("glow blur", gl::kFullScreenVertex, kBlurFragment),
      combine_("glow combine", gl::kFullScreenVertex, kCombineFragment),
      composite_("glow composite", gl::kFullScreenVertex, kCompositeFragment),
      spread_("frame spread", kRectangleVertex, kSpreadFragment) {
    uDownTexel_ = downsample_.Uniform("uTexel");
    uDownSubtract_ = downsample_.Uniform("uSubtract");
    uBlurStep_ = blur_.Uniform("uStep");
    uWeights_ = combine_.Uniform("uWeights");
    downsample_.SetSampler("uSource", 0);
    halve_.SetSampler("uSource", 0);
    blur_.SetSampler("uSource", 0);
    combine_.SetSampler("uNear", 1);
    combine_.SetSampler("uFar", 2);
    composite_.SetSampler("uGlow", 1);
    spread_.SetSampler("uLight", 0);
    empty_.Create();
}

void BloomPass::MakeLevel(Level& level, int w, int h, float divisor, bool eightBitBgra) {
    level.width = w;
    level.height = h;
    level.divisor = divisor;
    if (eightBitBgra)
        gl::MakeBgraColorTarget(level.texture, level.framebuffer, w, h);
    else
        gl::MakeColorTarget(level.texture, level.framebuffer, format_, w, h);
    // Nothing outside a frame's region is ever drawn: start from no light.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

void BloomPass::Ensure(int widthPx, int heightPx, int resolution) {
    if (widthPx == width_ && heightPx == height_ && resolution == resolution_)
        return;
    width_ = widthPx;
    height_ = heightPx;
    resolution_ = resolution;
    const int w2 = Half(widthPx), h2 = Half(heightPx);
    const int w4 = Half(w2), h4 = Half(h2);
    const int w8 = Half(w4), h8 = Half(h4);
    if (resolution == 0) {
        MakeLevel(half_, w2, h2, 2);
    } else {
        half_.texture.Reset();
        half_.framebuffer.Reset();
    }
    MakeLevel(quarter_, w4, h4, 4);
    MakeLevel(quarterScratch_, w4, h4, 4);
    MakeLevel(eighth_, w8, h8, 8);
    MakeLevel(eighthScratch_, w8, h8, 8);
}

void BloomPass::Region(Level& level, const float* clearColor) const {
    const float d = level.divisor;
    level.x0 = std::clamp(static_cast<int>(std::floor(glow_.x0 / d)) - 2, 0, level.width);
    level.y0 = std::clamp(static_cast<int>(std::floor(glow_.y0 / d)) - 2, 0, level.height);
    level.x1 = std::clamp(static_cast<int>(std::ceil(glow_.x1 / d)) + 2, 0, level.width);
    level.y1 = std::clamp(static_cast<int>(std::ceil(glow_.y1 / d)) + 2, 0, level.height);
    glBindFramebuffer(GL_FRAMEBUFFER, level.framebuffer.id());
    if (clearColor) {
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        // The frame light: only around the region, as the frame's width in pixels costs more
        // to clear than a part of it.
        const int cx0 = std::max(level.x0 - kClearMargin, 0),
                  cy0 = std::max(level.y0 - kClearMargin, 0);
        const int cx1 = std::min(level.x1 + kClearMargin, level.width);
        const int cy1 = std::min(level.y1 + kClearMargin, level.height);
        glScissor(cx0, cy0, cx1 - cx0, cy1 - cy0);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        // A glow level is small: clearing all of it costs no more, and a rasteriser clears a
        // whole target tile by tile, where a part of one is a draw of its own (on Mesa's CPU
        // rasteriser with code of its own, made on the first frame).
        glClearColor(0, 0, 0, 0);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
    }
    glViewport(0, 0, level.width, level.height);
    glScissor(level.x0, level.y0, level.x1 - level.x0, level.y1 - level.y0);
}

void BloomPass::Downsample(GLuint source, int sourceW, int sourceH, Level& target,
                           const float subtract[3], float spread) {
    Region(target);
    downsample_.Use();
    glUniform2f(uDownTexel_, spread / static_cast<float>(sourceW),
                spread / static_cast<float>(sourceH));
    glUniform3f(uDownSubtract_, subtract[0], subtract[1], subtract[2]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void BloomPass::Halve(GLuint source, Level& target) {
    Region(target);
    halve_.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void BloomPass::Blur(Level& image, Level& scratch) {
    Region(scratch);
    blur_.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image.texture.id());
    glUniform2f(uBlurStep_, 1.0f / static_cast<float>(image.width), 0.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, image.framebuffer.id());
    glScissor(image.x0, image.y0, image.x1 - image.x0, image.y1 - image.y0);
    glBindTexture(GL_TEXTURE_2D, scratch.texture.id());
    glUniform2f(uBlurStep_, 0.0f, 1.0f / static_cast<float>(image.height));
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

bool BloomPass::Build(GLuint sceneTexture, const float background[3], int widthPx, int heightPx,
                      const PixelRect& drawn, int resolution) {
    if (!Reach(widthPx, heightPx, drawn, resolution))
        return false;
    const float none[3] = {0, 0, 0};
    if (resolution == 0) {
        Downsample(sceneTexture, widthPx, heightPx, half_, background);
        Downsample(half_.texture.id(), half_.width, half_.height, quarter_, none);
    } else {
        // Four bilinear taps a frame pixel off the centre average the 4x4 pixels a quarter
        // texel covers.
        Downsample(sceneTexture, widthPx, heightPx, quarter_, background);
    }
    BlurLevels();
    return true;
}

bool BloomPass::BuildFromLayer(GLuint layerTexture, int layerW, int layerH, int widthPx,
                               int heightPx, const PixelRect& drawn, int resolution) {
    if (!Reach(widthPx, heightPx, drawn, 1))
        return false;
    // Layer texels a quarter texel covers, across: exactly 2 for the half-size layer, whose
    // size is the frame's halved rounding up.
    const bool half = layerW == Half(widthPx) && layerH == Half(heightPx);
    const float covered =
        half ? 2.0f : 4.0f * static_cast<float>(layerH) / static_cast<float>(heightPx);
    if (half && resolution != 0) {
        // The four taps taken on the frame would sit on the half-size layer's texel centres,
        // the 2x2 texels a quarter texel covers: one tap between them averages the same four.
        Halve(layerTexture, quarter_);
    } else {
        // At resolution 0 the taps reach as far as from a half-size image (a wider tent: the
        // glow's finer level); at 1 they average the texels covered, as from the frame itself.
        const float none[3] = {0, 0, 0};
        Downsample(layerTexture, layerW, layerH, quarter_, none,
                   resolution == 0 ? covered / 2.0f : covered / 4.0f);
    }
    BlurLevels();
    return true;
}

void BloomPass::BlurLevels() {
    const float none[3] = {0, 0, 0};
    Blur(quarter_, quarterScratch_);
    Downsample(quarter_.texture.id(), quarter_.width, quarter_.height, eighth_, none);
    Blur(eighth_, eighthScratch_);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

bool BloomPass::Reach(int widthPx, int heightPx, const PixelRect& drawn, int resolution) {
    glow_ = PixelRect{};
    if (drawn.empty())
        return false;
    Ensure(widthPx, heightPx, resolution);
    glow_.Add(drawn);
    glow_.x0 = std::max(glow_.x0 - kReachPx, 0.0f);
    glow_.y0 = std::max(glow_.y0 - kReachPx, 0.0f);
    glow_.x1 = std::min(glow_.x1 + kReachPx, static_cast<float>(widthPx));
    glow_.y1 = std::min(glow_.y1 + kReachPx, static_cast<float>(heightPx));
    if (glow_.empty())
        return false;
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glBindVertexArray(empty_.id());
    return true;
}

void BloomPass::ScissorToGlow() const {
    const auto x0 = static_cast<int>(std::floor(glow_.x0)),
               y0 = static_cast<int>(std::floor(glow_.y0));
    const auto x1 = static_cast<int>(std::ceil(glow_.x1)),
               y1 = static_cast<int>(std::ceil(glow_.y1));
    glScissor(x0, y0, x1 - x0, y1 - y0);
}

void BloomPass::Combine(float intensity, Level& target) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    Region(target);
    combine_.Use();
    glUniform2f(uWeights_, 0.6f * intensity, 0.9f * intensity);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, quarter_.texture.id());
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, eighth_.texture.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void BloomPass::Composite(GLuint framebuffer, float intensity) {
    if (glow_.empty())
        return;
    glBindVertexArray(empty_.id());
    // Both levels into the quarter level's scratch image, over the region the blur wrote.
    Combine(intensity, quarterScratch_);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width_, height_);
    ScissorToGlow();
    // The scene's alpha stays.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    composite_.Use();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, quarterScratch_.texture.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(0);
}

void BloomPass::ComposeFrame(GLuint framebuffer, int widthPx, int heightPx, GLuint layerTexture,
                             int layerW, int layerH, const PixelRect& layerDrawn,
                             const float background[4], bool glow, float intensity) {
    glow = glow && !glow_.empty();
    if (!glow) {
        // The layer's light alone, over what it holds.
        glow_ = layerDrawn;
        if (glow_.empty())
            return;
    }
    if (frameLight_.width != layerW || frameLight_.height != layerH ||
        glowSum_.width != Half(Half(widthPx)) || glowSum_.height != Half(Half(heightPx))) {
        MakeLevel(frameLight_, layerW, layerH,
                  static_cast<float>(heightPx) / static_cast<float>(layerH), true);
        MakeLevel(glowSum_, Half(Half(widthPx)), Half(Half(heightPx)), 4, true);
    }
    glBindVertexArray(empty_.id());
    if (glow)
        Combine(intensity, glowSum_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    // The background, then the layer (same size, texel for texel) and the glow added on.
    Region(frameLight_, background);
    spread_.Use();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, layerTexture);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    if (glow) {
        glBindTexture(GL_TEXTURE_2D, glowSum_.texture.id());
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDisable(GL_BLEND);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, widthPx, heightPx);
    ScissorToGlow();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frameLight_.texture.id());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

} // namespace wp
