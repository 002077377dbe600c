// The offscreen images of a frame: a multisampled colour buffer the scene is drawn into,
// the resolved image the glow reads, and the finished output that is read back or
// presented. Rebuilt when the size, the sample count or the glow switch changes.
#pragma once

#include "render/GlName.h"

namespace wp {

class FrameTargets {
public:
    // samples <= 1 draws straight into the resolved (or output) image.
    void Ensure(int widthPx, int heightPx, int samples, bool needResolve);

    int width() const { return width_; }
    int height() const { return height_; }
    // Where the scene is drawn.
    GLuint sceneFramebuffer() const;
    // Makes the drawn scene single-sampled: resolved() with the glow, output() without.
    void Resolve();
    GLuint resolvedTexture() const { return resolveTexture_.id(); }
    GLuint outputFramebuffer() const { return outputFbo_.id(); }

private:
    int width_ = 0, height_ = 0, samples_ = 0;
    bool needResolve_ = false;
    gl::Renderbuffer msaaColor_;
    gl::Framebuffer msaaFbo_;
    gl::Texture resolveTexture_;
    gl::Framebuffer resolveFbo_;
    gl::Texture outputTexture_;
    gl::Framebuffer outputFbo_;
};

} // namespace wp
