#include "render/ReducedLayer.h"

#include "render/GlTexture.h"

#include <algorithm>
#include <cmath>

namespace wp {

namespace {

constexpr const char* kAddFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uLayer;
in vec2 vUv;
out vec4 outColor;
void main() {
    outColor = vec4(texture(uLayer, vUv).rgb, 0.0);
}
)";

// Rounded up, so that the layer covers the whole frame: at half size, (v + 1) / 2.
int Scaled(int v, float scale) {
    return std::max(static_cast<int>(std::ceil(static_cast<float>(v) * scale - 1e-3f)), 1);
}

} // namespace

ReducedLayer::ReducedLayer() : add_("reduced layer", gl::kFullScreenVertex, kAddFragment) {
    add_.SetSampler("uLayer", 0);
    empty_.Create();
}

void ReducedLayer::Begin(int widthPx, int heightPx, float scale) {
    frameWidth_ = widthPx;
    frameHeight_ = heightPx;
    scale = std::clamp(scale, 0.0625f, 1.0f);
    const int w = Scaled(widthPx, scale), h = Scaled(heightPx, scale);
    if (w != width_ || h != height_ || !texture_) {
        width_ = w;
        height_ = h;
        // Eight bits a channel, as the frame has: on a CPU rasteriser blending into ten-bit
        // pixels cost a sixth more of the trails' time, and the default scene drawn either
        // way differs by a level or so (SSIM 0.9998). BGRA, so that the frame made from the
        // layer copies it on the rasteriser's fast path.
        gl::MakeBgraColorTarget(texture_, framebuffer_, w, h);
        dirty_[0] = dirty_[1] = 0;
        dirty_[2] = w;
        dirty_[3] = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
    glViewport(0, 0, width_, height_);
    if (dirty_[2] > dirty_[0] && dirty_[3] > dirty_[1]) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(dirty_[0], dirty_[1], dirty_[2] - dirty_[0], dirty_[3] - dirty_[1]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    dirty_[0] = dirty_[1] = dirty_[2] = dirty_[3] = 0;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

// A layer pixel covers more of the view than a frame pixel, so pixelScale grows by the ratio of
// heights: 1080 rows drawn on 540 double it. Sizes given in pixels then count layer pixels.
FrameView ReducedLayer::ViewOf(const FrameView& frame) const {
    FrameView v = frame;
    v.widthPx = width_;
    v.heightPx = height_;
    v.pixelScale *= static_cast<float>(frame.heightPx) / static_cast<float>(height_);
    return v;
}

PixelRect ReducedLayer::Finish(const PixelRect& drawn) {
    PixelRect out;
    if (drawn.empty())
        return out;
    // Layer pixels drawn, one more each side for the bilinear reads.
    const int x0 = std::clamp(static_cast<int>(std::floor(drawn.x0)) - 1, 0, width_);
    const int y0 = std::clamp(static_cast<int>(std::floor(drawn.y0)) - 1, 0, height_);
    const int x1 = std::clamp(static_cast<int>(std::ceil(drawn.x1)) + 1, 0, width_);
    const int y1 = std::clamp(static_cast<int>(std::ceil(drawn.y1)) + 1, 0, height_);
    dirty_[0] = x0;
    dirty_[1] = y0;
    dirty_[2] = x1;
    dirty_[3] = y1;
    if (x1 <= x0 || y1 <= y0)
        return out;
    const float sx = static_cast<float>(frameWidth_) / static_cast<float>(width_);
    const float sy = static_cast<float>(frameHeight_) / static_cast<float>(height_);
    out.Add(static_cast<float>(x0) * sx, static_cast<float>(y0) * sy, 0.0f);
    out.Add(std::min(static_cast<float>(x1) * sx, static_cast<float>(frameWidth_)),
            std::min(static_cast<float>(y1) * sy, static_cast<float>(frameHeight_)), 0.0f);
    return out;
}

PixelRect ReducedLayer::AddOnto(GLuint framebuffer, const PixelRect& drawn) {
    const PixelRect out = Finish(drawn);
    if (out.empty())
        return out;
    const auto fx0 = static_cast<int>(std::floor(out.x0)),
               fy0 = static_cast<int>(std::floor(out.y0));
    const auto fx1 = static_cast<int>(std::ceil(out.x1)), fy1 = static_cast<int>(std::ceil(out.y1));

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, frameWidth_, frameHeight_);
    glEnable(GL_SCISSOR_TEST);
    glScissor(fx0, fy0, fx1 - fx0, fy1 - fy0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    add_.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_.id());
    glBindVertexArray(empty_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    return out;
}

} // namespace wp
