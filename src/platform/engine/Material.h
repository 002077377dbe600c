// A material: textures by shader property name (such as "_MainTex") and a tint colour.
#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Texture.h"

#include <map>
#include <string>

namespace wp {

class Material {
public:
    std::string name;
    RgbaF color{1, 1, 1, 1};

    void SetTexture(const std::string& property, TextureRef texture) {
        textures_[property] = std::move(texture);
        ++version_;
    }
    TextureRef GetTexture(const std::string& property) const {
        auto it = textures_.find(property);
        return it == textures_.end() ? nullptr : it->second;
    }
    const std::map<std::string, TextureRef>& textures() const { return textures_; }
    // Bumped on every texture change, so a renderer can rebind lazily.
    unsigned version() const { return version_; }

private:
    std::map<std::string, TextureRef> textures_;
    unsigned version_ = 0;
};

} // namespace wp
