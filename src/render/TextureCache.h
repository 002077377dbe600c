// GL textures for the scene's Texture objects, uploaded once per object and kept while
// the object lives. A missing texture samples as opaque white.
#pragma once

#include "platform/engine/Texture.h"
#include "render/GlName.h"

#include <memory>
#include <unordered_map>

namespace wp {

class Log;

class TextureCache {
public:
    TextureCache();

    // The GL texture for t (white for null), uploaded with mipmaps on first use. A texture
    // whose pixel data does not match its size is drawn white and reported once to log.
    GLuint Get(const TextureRef& t, Log* log);
    GLuint white() const { return white_.id(); }
    // Frees the GL textures of Texture objects that no longer exist; cheap, once a frame.
    void Purge();
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<const Texture> owner;
        gl::Texture texture; // empty: the data was bad, white is used
    };
    gl::Texture white_;
    std::unordered_map<const Texture*, Entry> entries_;
};

} // namespace wp
