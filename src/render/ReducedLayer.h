// An image at a share of the frame's size that soft, additive drawing (the trails) goes
// into, then added onto the frame with bilinear filtering: a quarter of the pixels to fill
// at half size, and the ribbons' soft edges hide the coarser grid.
#pragma once

#include "render/FrameView.h"
#include "render/GlName.h"
#include "render/GlProgram.h"

namespace wp {

class ReducedLayer {
public:
    ReducedLayer();

    // Binds the layer, sized for a frame of widthPx x heightPx at scale (0..1] of it, with
    // nothing in it and the viewport over it. Only the pixels the last use drew into are
    // cleared.
    void Begin(int widthPx, int heightPx, float scale);
    // The frame's view drawn at the layer's size: the same projection, pixels of the layer.
    FrameView ViewOf(const FrameView& frame) const;
    // Adds the layer's pixels within drawn (in layer pixels) onto framebuffer, a frame of
    // the size given to Begin, without touching its alpha; returns drawn in frame pixels.
    PixelRect AddOnto(GLuint framebuffer, const PixelRect& drawn);
    // Ends a use whose pixels within drawn (layer pixels) another pass reads from texture();
    // returns what the layer holds in frame pixels (empty when nothing).
    PixelRect Finish(const PixelRect& drawn);
    GLuint texture() const { return texture_.id(); }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    gl::Program add_;
    gl::VertexArray empty_;
    gl::Texture texture_;
    gl::Framebuffer framebuffer_;
    int frameWidth_ = 0, frameHeight_ = 0;
    int width_ = 0, height_ = 0;
    // Layer pixels that may hold light from the last use: x0, y0, x1, y1.
    int dirty_[4] = {0, 0, 0, 0};
};

} // namespace wp
