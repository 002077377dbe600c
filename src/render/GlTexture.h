// Textures made alike by the passes and the settings screen: an RGBA image, a colour target
// to draw into, and the filtering of both. Needs a current context.
#pragma once

#include "render/GlApi.h"
#include "render/GlName.h"

namespace wp::gl {

// Sets the bound 2D texture to clamp at its edges and to filter with minFilter (GL_LINEAR,
// GL_LINEAR_MIPMAP_LINEAR, ...) when shrunk and linearly when enlarged.
void SetClampedFiltering(GLint minFilter = GL_LINEAR);

// An RGBA8 texture of width x height pixels from rgba (rows tightly packed, in the order
// given), filtered linearly and clamped. The texture unit's binding is left as it was.
Texture CreateRgbaTexture(int width, int height, const void* rgba);

// Makes texture w x h in format, filtered linearly and clamped, and framebuffer with it as
// its colour; the framebuffer stays bound.
void MakeColorTarget(Texture& texture, Framebuffer& framebuffer, GLenum format, int w, int h);

// The same in eight bits a channel, stored as BGRA where the GL offers it to draw into: the
// order of a CPU rasteriser's window framebuffers, whose fast paths copy and filter only that.
// RGBA8 elsewhere; the channels read back the same either way.
void MakeBgraColorTarget(Texture& texture, Framebuffer& framebuffer, int w, int h);

} // namespace wp::gl
