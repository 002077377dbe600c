/*
 * Gives each live Texture object one GL texture with mipmaps, made on the first Get and found
 * again by the object's address. An entry is recorded before its pixels are checked, so a failure
 * is remembered as well and later calls get white without another attempt or warning. Purge drops
 * the entries whose object is gone.
 */
#include "render/TextureCache.h"

#include "platform/engine/Log.h"
#include "render/GlTexture.h"
#include "render/MipChain.h"

#include <exception>
#include <string>
#include <vector>

namespace wp {

namespace {

// Expects width * height * 4 bytes at rgba, and leaves the texture bound to the active unit.
void Upload(GLuint id, int width, int height, const std::uint8_t* rgba) {
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (HalvesEvenly(width, height)) {
        // The same texels glGenerateMipmap gives on a CPU rasteriser, without its blit.
        std::vector<std::uint8_t> above, below;
        const std::uint8_t* level = rgba;
        // Goes on until both sides are 1, as the mipmap filter needs the full chain: 4x4 gives 2x2
        // as level 1 and 1x1 as level 2.
        for (GLint i = 1; width > 1 || height > 1; ++i) {
            HalveRgba(level, width, height, below);
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
            glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         below.data());
            // The level just made becomes the source of the next, while the older buffer is freed
            // up to be written, so the two never overlap.
            above.swap(below);
            level = above.data();
        }
    } else {
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    // Trails are often a few pixels wide: mipmaps keep a large texture from sparkling.
    gl::SetClampedFiltering(GL_LINEAR_MIPMAP_LINEAR);
}

} // namespace

TextureCache::TextureCache() {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    Upload(white_.Create(), 1, 1, white);
}

GLuint TextureCache::Get(const TextureRef& t, Log* log) {
    if (!t)
        return white_.id();
    auto [it, added] = entries_.try_emplace(t.get());
    Entry& e = it->second;
    // The same address may come back for a new Texture once the old one is gone.
    if (!added && !e.owner.expired())
        return e.texture ? e.texture.id() : white_.id();

    // Set before anything can fail, so that a bad texture counts as known while its object lives.
    e.owner = t;
    // Drops the GL texture of an earlier object at this address, which would otherwise be returned
    // if the new one turns out bad.
    e.texture.Reset();
    std::vector<std::uint8_t> made;
    if (t->rgba.empty() && t->decode) {
        try {
            made = t->decode();
        } catch (const std::exception& error) {
            if (log)
                log->Warning("texture \"" + t->name + "\" is drawn white: " + error.what());
            return white_.id();
        }
    }
    // An empty result from decode falls back to the object's own pixels, which are empty too in
    // that case, and so fails the size check.
    const std::vector<std::uint8_t>& rgba = made.empty() ? t->rgba : made;
    // Widened before multiplying, so that large sides do not overflow an int. A 2x2 image needs 16
    // bytes; a side of zero or less gives 0, which is refused.
    const std::size_t expected =
        t->width > 0 && t->height > 0
            ? static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4
            : 0;
    if (expected == 0 || rgba.size() != expected) {
        if (log) {
            log->Warning("texture \"" + t->name +
                         "\" is drawn white: " + std::to_string(rgba.size()) +
                         " bytes of pixels do not make a " + std::to_string(t->width) + "x" +
                         std::to_string(t->height) + " RGBA image");
        }
        return white_.id();
    }
    Upload(e.texture.Create(), t->width, t->height, rgba.data());
    return e.texture.id();
}

void TextureCache::Purge() {
    std::erase_if(entries_, [](const auto& kv) { return kv.second.owner.expired(); });
}

} // namespace wp
