// A textured quad of a given size centred on its object, facing along the object's -z
// (towards a camera that looks along +z).
#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Texture.h"

#include <glm/vec2.hpp>

namespace wp {

class SpriteRenderer : public Renderer {
    WP_COMPONENT(SpriteRenderer)
public:
    TextureRef texture;
    glm::vec2 size{1.0f, 1.0f}; // world units before the object's scale
    RgbaF color{1, 1, 1, 1};
    bool additive = true;

    Bounds bounds() const override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
