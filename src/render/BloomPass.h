// The glow: what the scene added over the background is downsampled to a quarter and an
// eighth of the frame, blurred, and added back. Where nothing was drawn nearby the glow
// is exactly zero, so background pixels keep their exact colour.
#pragma once

#include "render/GlName.h"
#include "render/GlProgram.h"

namespace wp {

class BloomPass {
public:
    BloomPass();

    // Reads the resolved scene, writes scene + glow into outputFramebuffer (same size).
    // background is the cleared colour (0..1) that the glow leaves out.
    void Apply(GLuint sceneTexture, const float background[3], GLuint outputFramebuffer,
               int widthPx, int heightPx, float intensity);

private:
    struct Level {
        gl::Texture texture;
        gl::Framebuffer framebuffer;
        int width = 0, height = 0;
    };
    void Ensure(int widthPx, int heightPx);
    void MakeLevel(Level& level, int w, int h);
    void Downsample(GLuint source, int sourceW, int sourceH, const Level& target,
                    const float subtract[3]);
    void Blur(Level& image, Level& scratch);

    gl::Program downsample_;
    gl::Program blur_;
    gl::Program composite_;
    GLint uDownTexel_, uDownSubtract_, uBlurStep_, uWeights_;
    gl::VertexArray empty_;
    GLenum format_ = GL_RGBA8;
    int width_ = 0, height_ = 0;
    Level half_, quarter_, quarterScratch_, eighth_, eighthScratch_;
};

} // namespace wp
