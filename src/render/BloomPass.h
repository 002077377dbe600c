// The glow: what the scene added over the background is downsampled to a quarter and an
// eighth of the frame, blurred, and added back. Where nothing was drawn nearby the glow
// is exactly zero, so background pixels keep their exact colour, and all of it is done
// only around the pixels the scene drew into.
#pragma once

#include "render/FrameView.h"
#include "render/GlName.h"
#include "render/GlProgram.h"

namespace wp {

class BloomPass {
public:
    BloomPass();

    // Blurs what the scene in sceneTexture added over background (the cleared colour,
    // 0..1) inside drawn into the glow's levels; false when nothing was drawn. resolution 0
    // starts from half the frame's size, 1 from a quarter (cheaper, a little coarser).
    bool Build(GLuint sceneTexture, const float background[3], int widthPx, int heightPx,
               const PixelRect& drawn, int resolution);
    // Adds the glow built last onto framebuffer, which holds the same scene.
    void Composite(GLuint framebuffer, float intensity);

    // The same glow from a layer of layerW x layerH (a half of the frame's size or more) that
    // holds only light (nothing is subtracted), such as ReducedLayer's; drawn is in frame
    // pixels.
    bool BuildFromLayer(GLuint layerTexture, int layerW, int layerH, int widthPx, int heightPx,
                        const PixelRect& drawn, int resolution);
    // Writes the whole frame where light or glow reach, without reading it: the background
    // plus the layer's light plus the glow built last, when glow is on, summed in eight bits
    // at the layer's size (light clips at white there) and spread over the frame bilinearly. layerDrawn (frame pixels) is what layerTexture, layerW x layerH,
    // holds; elsewhere the framebuffer must already hold the background. background is 0..1
    // with alpha.
    void ComposeFrame(GLuint framebuffer, int widthPx, int heightPx, GLuint layerTexture,
                      int layerW, int layerH, const PixelRect& layerDrawn,
                      const float background[4], bool glow, float intensity);

private:
    struct Level {
        gl::Texture texture;
        gl::Framebuffer framebuffer;
        int width = 0, height = 0;
        float divisor = 1;                  // frame pixels per texel
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // this frame's region, texels
    };
    void Ensure(int widthPx, int heightPx, int resolution);
    // In format_, or in eight-bit BGRA where offered (MakeBgraColorTarget).
    void MakeLevel(Level& level, int w, int h, float divisor, bool eightBitBgra = false);
    // Sets the level's region for this frame, binds it and scissors to it. With clearColor
    // (RGBA; the frame light) it clears the region and around it to that colour, without
    // (a glow level) the whole level to zero.
    void Region(Level& level, const float* clearColor = nullptr) const;
    // Four bilinear taps, spread source texels off each target texel's centre.
    void Downsample(GLuint source, int sourceW, int sourceH, Level& target,
                    const float subtract[3], float spread = 1.0f);
    // Target's texels as the average of the 2x2 source texels each covers.
    void Halve(GLuint source, Level& target);
    void Blur(Level& image, Level& scratch);
    // Sets glow_ from drawn and readies the GL for the levels; false when nothing reaches.
    bool Reach(int widthPx, int heightPx, const PixelRect& drawn, int resolution);
    // With the quarter level downsampled: blurs it, makes and blurs the eighth from it.
    void BlurLevels();
    // Scissors to the frame pixels the glow reaches (glow_, within the frame).
    void ScissorToGlow() const;
    // Both blurred levels weighted into target (quarter size), over the quarter level's
    // region, with no alpha.
    void Combine(float intensity, Level& target);

    gl::Program downsample_;
    gl::Program halve_;
    gl::Program blur_;
    gl::Program combine_;
    gl::Program composite_;
    gl::Program spread_;
    GLint uDownTexel_, uDownSubtract_, uBlurStep_, uWeights_;
    gl::VertexArray empty_;
    // Every glow value lies in 0..1; ten bits a channel, four times the finest step of the
    // 8-bit frame, keep a faint glow from banding at half the memory of half floats.
    GLenum format_ = GL_RGB10_A2;
    int width_ = 0, height_ = 0, resolution_ = -1;
    PixelRect glow_; // frame pixels the glow reaches this frame
    Level half_, quarter_, quarterScratch_, eighth_, eighthScratch_;
    // ComposeFrame's frame at the layer's size and its glow at a quarter, eight-bit BGRA where
    // offered.
    Level frameLight_, glowSum_;
};

} // namespace wp
