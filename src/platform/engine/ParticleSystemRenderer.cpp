/*
 * Computes the world-space box around a particle system's particles and trails, and hands the
 * renderer's settings to a field visitor. bounds() looks up the ParticleSystem on its own object,
 * gathers particle and trail points into one Box and tracks the largest size on the way. Those
 * points are centres, so the finished box is padded by half the widest sprite or trail.
 */
#include "platform/engine/ParticleSystemRenderer.h"

#include "platform/engine/FieldVisitor.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"

#include <glm/common.hpp>

#include <algorithm>

namespace wp {

namespace {
struct Box {
    glm::vec3 lo{0.0f};
    glm::vec3 hi{0.0f};
    // Marks that no point has arrived yet. The first point replaces both corners; merging it with
    // the zero corners would pull the world origin into the box.
    bool empty = true;
    void Add(const glm::vec3& p) {
        lo = empty ? p : glm::min(lo, p);
        hi = empty ? p : glm::max(hi, p);
        empty = false;
    }
};

void AddTrails(const TrailView& v, Box& box) {
    for (int i = 0; i < v.trailCount; ++i) {
        box.Add(glm::vec3(v.pointsToWorld * glm::vec4(v.headPositions[i], 1.0f)));
        for (int k = 0; k < v.pointCount[i]; ++k)
            box.Add(glm::vec3(v.pointsToWorld * glm::vec4(glm::vec3(v.Point(i, k)), 1.0f)));
    }
}
} // namespace

Bounds ParticleSystemRenderer::bounds() const {
    const ParticleSystem* ps = sceneObject().GetComponent<ParticleSystem>();
    if (!ps)
        return {sceneObject().position(), glm::vec3(0.0f)};

    Box box;
    float maxSize = 0.0f;
    // Live positions straight from the simulation, so the box is right even before the
    // frame's trail recording has refreshed the drawing arrays.
    const glm::mat4 toWorld = ps->SimulationToWorld();
    for (int i = 0; i < ps->count_; ++i) {
        const auto k = static_cast<std::size_t>(i);
        box.Add(glm::vec3(toWorld * glm::vec4(ps->position_[k], 1.0f)));
        maxSize = std::max(maxSize, ps->size_[k]);
    }
    float halfWidth = renderParticles ? maxSize * 0.5f : 0.0f;
    if (ps->trails.enabled) {
        const TrailView live = ps->trailView();
        const TrailView orphans = ps->orphanTrailView();
        // Head positions of live trails are the particles' own, added above.
        for (int i = 0; i < live.trailCount; ++i) {
            for (int k = 0; k < live.pointCount[i]; ++k) {
                box.Add(
                    glm::vec3(live.pointsToWorld * glm::vec4(glm::vec3(live.Point(i, k)), 1.0f)));
            }
        }
        // These trails have no particle in the loop above, so their heads are added here. Their
        // sizes must join maxSize before it scales the width below.
        AddTrails(orphans, box);
        for (int i = 0; i < orphans.trailCount; ++i)
            maxSize = std::max(maxSize, orphans.size[i]);
        const TrailSettings& t = ps->trails;
        // The absolute value and the clamp keep the padding from going negative. Multiplier -0.5,
        // curve maximum 2 and largest size 3 give width 1, then 3 with sizeAffectsWidth, so 1.5 of
        // padding.
        float width = std::abs(t.widthMultiplier) * std::max(0.0f, t.widthOverTrail.MaxValue());
        if (t.sizeAffectsWidth)
            width *= maxSize;
        halfWidth = std::max(halfWidth, width * 0.5f);
    }
    if (box.empty)
        return {sceneObject().position(), glm::vec3(0.0f)};
    return Bounds::FromMinMax(box.lo - glm::vec3(halfWidth), box.hi + glm::vec3(halfWidth));
}

void ParticleSystemRenderer::VisitFields(FieldVisitor& v) {
    if (trailMaterial)
        v.Visit("trailMaterial", *trailMaterial);
    if (material)
        v.Visit("material", *material);
    v.Visit("renderParticles", renderParticles);
    VisitEnum(v, "textureMode", textureMode, {"Stretch", "Tile"});
}

} // namespace wp
