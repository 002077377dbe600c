// Moves the live particles of the emitter on this object along the shape spline, each at
// its normalised age: relaxed (pushed by twice the change of its spline point, optionally
// mirrored per particle) or strict (placed on the spline, its start at this object).
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/Ref.h"
#include "platform/spline/Spline.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace wp {

class SceneObject;

enum class FollowMode : std::int32_t { Relaxed = 0, Strict = 1 };

class ParticlesFollowBezier : public Component {
    WP_COMPONENT(ParticlesFollowBezier)
public:
    // The largest size the particle buffer grows to after creation.
    static constexpr std::int32_t MAX_PARTICLE_COUNT = 25000;

    Ref<Spline> spline;                          // the shape the particles follow
    FollowMode followMode = FollowMode::Relaxed; // any value other than Relaxed acts as Strict
    bool firstToLast = true;          // true: a particle runs from t = 0 to t = 1 over its life
    bool randomDirection = true;      // relaxed only: mirror each particle's push on its own axes
    std::int32_t maxRan = 9;          // exclusive bound of the mirror-row draw
    Ref<SceneObject> cachedTransform; // this object, for its world position
    Ref<ParticleSystem> cachedPS;     // the emitter on this object
    Ref<ParticleSystem> cachedMainModule; // the emitter whose main settings give the maximum
    // Bounds how many live particles are followed; the pass itself runs on the emitter's
    // arrays in place, so the records are not copied in.
    std::vector<Particle> particles;
    // Custom slot 1 (last spline point, w = processed) and slot 2 (mirror signs, w = row
    // chosen) of the live particles, as the relaxed pass left them; refreshed from the
    // emitter when the fields are visited, since the pass works on the slots in place.
    std::vector<glm::vec4> particleData;
    std::vector<glm::vec4> particleData2;

    void OnCreate() override;
    void OnLateUpdate() override;
    void VisitFields(FieldVisitor& v) override;

private:
    void RelaxedPass(const LiveParticles& live, int count);
    void StrictPass(const LiveParticles& live, int count);
    void RefreshWorkingCopies();

    bool relaxedPassRan_ = false;
};

} // namespace wp
