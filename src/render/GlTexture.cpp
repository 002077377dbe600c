/*
 * Makes textures and colour targets that share one filtering set-up. The target makers leave their
 * texture and framebuffer bound for the caller to go on with, while CreateRgbaTexture puts the
 * earlier texture binding back.
 */
#include "render/GlTexture.h"

namespace wp::gl {

void SetClampedFiltering(GLint minFilter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

Texture CreateRgbaTexture(int width, int height, const void* rgba) {
    Texture texture;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.Create());
    SetClampedFiltering();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return texture;
}

// Create drops what both handles held, so the same pair can be passed again for a new size. It has
// to be a new texture, because storage from glTexStorage2D can't be resized.
void MakeColorTarget(Texture& texture, Framebuffer& framebuffer, GLenum format, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, texture.Create());
    glTexStorage2D(GL_TEXTURE_2D, 1, format, w, h);
    SetClampedFiltering();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Create());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id(), 0);
}

void MakeBgraColorTarget(Texture& texture, Framebuffer& framebuffer, int w, int h) {
    const bool offered = HasExtension("GL_EXT_texture_format_BGRA8888");
    if (offered) {
        glBindTexture(GL_TEXTURE_2D, texture.Create());
        // The null data leaves the pixels undefined until something is drawn.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, w, h, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                     nullptr);
        SetClampedFiltering();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Create());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id(),
                               0);
        // The extension makes BGRA a texture format; being drawn into is the driver's choice.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            return;
    }
    // Reached without the extension or when the BGRA framebuffer is incomplete; in the second case
    // Create deletes the failed attempt first.
    MakeColorTarget(texture, framebuffer, GL_RGBA8, w, h);
}

} // namespace wp::gl
