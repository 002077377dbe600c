/*
 * Keeps the images a frame is drawn into in step with the size and sample count asked for. Ensure
 * comes before any drawing, sceneFramebuffer then names the target, and Resolve must follow the
 * drawing before the output is read. The last two tell the modes apart only by whether the
 * multisampled framebuffer exists.
 */
#include "render/FrameTargets.h"

#include "render/GlTexture.h"

#include <stdexcept>
#include <string>

namespace wp {

namespace {

void CheckComplete(const char* what) {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error(std::string("the ") + what +
                                 " framebuffer is incomplete (status " + std::to_string(status) +
                                 ")");
}

} // namespace

void FrameTargets::Ensure(int widthPx, int heightPx, int samples) {
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Clamped before the comparison below: asking for 16 samples where the GL allows 8 counts as
    // 8, so it does not rebuild the images every frame.
    samples = samples <= 1 ? 1 : (samples > maxSamples ? maxSamples : samples);
    if (widthPx == width_ && heightPx == height_ && samples == samples_)
        return;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (widthPx <= 0 || heightPx <= 0 || widthPx > maxSize || heightPx > maxSize)
        throw std::runtime_error("cannot render " + std::to_string(widthPx) + "x" +
                                 std::to_string(heightPx) + " pixels: each side must be 1.." +
                                 std::to_string(maxSize));
    width_ = widthPx;
    height_ = heightPx;
    samples_ = samples;

    gl::MakeColorTarget(outputTexture_, outputFbo_, GL_RGBA8, widthPx, heightPx);
    CheckComplete("output");
    if (samples > 1) {
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_.Create());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, widthPx, heightPx);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_.Create());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  msaaColor_.id());
        CheckComplete("multisampled scene");
    } else {
        // Dropping these also switches sceneFramebuffer and Resolve to drawing straight into the
        // output.
        msaaFbo_.Reset();
        msaaColor_.Reset();
    }
}

void FrameTargets::Release() {
    msaaFbo_.Reset();
    msaaColor_.Reset();
    outputFbo_.Reset();
    outputTexture_.Reset();
    // Ensure never looks for fewer than 1 sample, so the zero here matches no request and the next
    // call gets past its early return.
    width_ = height_ = samples_ = 0;
}

GLuint FrameTargets::sceneFramebuffer() const {
    if (msaaFbo_)
        return msaaFbo_.id();
    return outputFbo_.id();
}

void FrameTargets::Resolve() {
    if (!msaaFbo_)
        return;
    // A multisampled blit needs equal source and destination rectangles. Both bindings stay
    // changed afterwards.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFbo_.id());
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
}

} // namespace wp
