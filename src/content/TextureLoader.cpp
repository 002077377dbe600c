/*
 * Allocates a fresh one-pixel texture on each call, so callers never share one.
 */
#include "content/TextureLoader.h"

#include <memory>

namespace wp {

TextureRef PlaceholderTexture(const std::string& name) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->width = 1;
    t->height = 1;
    t->rgba = {255, 255, 255, 255};
    return t;
}

} // namespace wp
