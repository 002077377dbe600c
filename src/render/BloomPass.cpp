#include "render/BloomPass.h"

#include "render/GlTexture.h"

namespace wp {

namespace {

constexpr const char* kFullScreenVertex = R"(#version 300 es
precision highp float;
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
    vUv = 0.5 * p + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Four bilinear taps a texel off the centre: a 4x4 tent per output texel.
constexpr const char* kDownsampleFragment = R"(#version 300 es
precision highp float;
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

// Nine-tap Gaussian in five bilinear fetches.
constexpr const char* kBlurFragment = R"(#version 300 es
precision highp float;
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

constexpr const char* kCompositeFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uScene;
uniform sampler2D uNear;
uniform sampler2D uFar;
uniform vec2 uWeights;
in vec2 vUv;
out vec4 outColor;
void main() {
    vec4 s = texelFetch(uScene, ivec2(gl_FragCoord.xy), 0);
    vec3 glow = texture(uNear, vUv).rgb * uWeights.x + texture(uFar, vUv).rgb * uWeights.y;
    outColor = vec4(s.rgb + glow, s.a);
}
)";

int Half(int v) {
    return v > 1 ? (v + 1) / 2 : 1;
}

} // namespace

BloomPass::BloomPass()
    : downsample_("glow downsample", kFullScreenVertex, kDownsampleFragment),
      blur_("glow blur", kFullScreenVertex, kBlurFragment),
      composite_("glow composite", kFullScreenVertex, kCompositeFragment) {
    uDownTexel_ = downsample_.Uniform("uTexel");
    uDownSubtract_ = downsample_.Uniform("uSubtract");
    uBlurStep_ = blur_.Uniform("uStep");
    uWeights_ = composite_.Uniform("uWeights");
    downsample_.SetSampler("uSource", 0);
    blur_.SetSampler("uSource", 0);
    composite_.SetSampler("uScene", 0);
    composite_.SetSampler("uNear", 1);
    composite_.SetSampler("uFar", 2);
    empty_.Create();
    // Half floats keep a faint glow from banding on a dark background.
    if (epoxy_has_gl_extension("GL_EXT_color_buffer_float") ||
        epoxy_has_gl_extension("GL_EXT_color_buffer_half_float"))
        format_ = GL_RGBA16F;
}

void BloomPass::MakeLevel(Level& level, int w, int h) {
    level.width = w;
    level.height = h;
    gl::MakeColorTarget(level.texture, level.framebuffer, format_, w, h);
}

void BloomPass::Ensure(int widthPx, int heightPx) {
    if (widthPx == width_ && heightPx == height_)
        return;
    width_ = widthPx;
    height_ = heightPx;
    const int w2 = Half(widthPx), h2 = Half(heightPx);
    const int w4 = Half(w2), h4 = Half(h2);
    const int w8 = Half(w4), h8 = Half(h4);
    MakeLevel(half_, w2, h2);
    MakeLevel(quarter_, w4, h4);
    MakeLevel(quarterScratch_, w4, h4);
    MakeLevel(eighth_, w8, h8);
    MakeLevel(eighthScratch_, w8, h8);
}

void BloomPass::Downsample(GLuint source, int sourceW, int sourceH, const Level& target,
                           const float subtract[3]) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.id());
    glViewport(0, 0, target.width, target.height);
    downsample_.Use();
    glUniform2f(uDownTexel_, 1.0f / static_cast<float>(sourceW),
                1.0f / static_cast<float>(sourceH));
    glUniform3f(uDownSubtract_, subtract[0], subtract[1], subtract[2]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void BloomPass::Blur(Level& image, Level& scratch) {
    blur_.Use();
    glActiveTexture(GL_TEXTURE0);
    glViewport(0, 0, image.width, image.height);
    glBindFramebuffer(GL_FRAMEBUFFER, scratch.framebuffer.id());
    glBindTexture(GL_TEXTURE_2D, image.texture.id());
    glUniform2f(uBlurStep_, 1.0f / static_cast<float>(image.width), 0.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, image.framebuffer.id());
    glBindTexture(GL_TEXTURE_2D, scratch.texture.id());
    glUniform2f(uBlurStep_, 0.0f, 1.0f / static_cast<float>(image.height));
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void BloomPass::Apply(GLuint sceneTexture, const float background[3], GLuint outputFramebuffer,
                      int widthPx, int heightPx, float intensity) {
    Ensure(widthPx, heightPx);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(empty_.id());
    const float none[3] = {0, 0, 0};
    Downsample(sceneTexture, widthPx, heightPx, half_, background);
    Downsample(half_.texture.id(), half_.width, half_.height, quarter_, none);
    Blur(quarter_, quarterScratch_);
    Downsample(quarter_.texture.id(), quarter_.width, quarter_.height, eighth_, none);
    Blur(eighth_, eighthScratch_);

    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
    glViewport(0, 0, widthPx, heightPx);
    composite_.Use();
    glUniform2f(uWeights_, 0.6f * intensity, 0.9f * intensity);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, quarter_.texture.id());
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, eighth_.texture.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
}

} // namespace wp
