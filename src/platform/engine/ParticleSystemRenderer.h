// Draws an emitter's trails (and, optionally, its particles) with a material each.
#pragma once

#include "platform/engine/Material.h"
#include "platform/engine/Renderer.h"

#include <memory>

namespace wp {

enum class TrailTextureMode { Stretch, Tile };

class ParticleSystemRenderer : public Renderer {
    WP_COMPONENT(ParticleSystemRenderer)
public:
    std::shared_ptr<Material> material = std::make_shared<Material>();      // the particles
    std::shared_ptr<Material> trailMaterial = std::make_shared<Material>(); // the trails
    bool renderParticles = false; // draw the particle sprites too
    TrailTextureMode textureMode = TrailTextureMode::Stretch;

    Bounds bounds() const override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
