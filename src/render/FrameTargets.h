// The offscreen images of a frame: a multisampled colour buffer the scene is drawn into
// when multisampling is on, and the finished output, which the glow reads and adds onto
// and which is read back or presented. Rebuilt when the size or the sample count changes.
#pragma once

#include "render/GlName.h"

namespace wp {

class FrameTargets {
public:
    // samples <= 1 draws straight into the output image.
    void Ensure(int widthPx, int heightPx, int samples);
    // Gives the images back (a frame drawn straight into the window needs none); the next
    // Ensure makes them again.
    void Release();
    bool held() const { return static_cast<bool>(outputTexture_); }

    int width() const { return width_; }
    int height() const { return height_; }
    // Where the scene is drawn.
    GLuint sceneFramebuffer() const;
    // Makes the drawn scene single-sampled, in output().
    void Resolve();
    GLuint outputTexture() const { return outputTexture_.id(); }
    GLuint outputFramebuffer() const { return outputFbo_.id(); }

private:
    int width_ = 0, height_ = 0, samples_ = 0;
    gl::Renderbuffer msaaColor_;
    gl::Framebuffer msaaFbo_;
    gl::Texture outputTexture_;
    gl::Framebuffer outputFbo_;
};

} // namespace wp
