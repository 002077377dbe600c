#include "motion/ParticlesFollowBezier.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/SceneObject.h"

#include <algorithm>
#include <span>

namespace wp {

namespace {

// Mirror signs by drawn row; any row outside the table is unmirrored.
constexpr glm::vec3 kMirrorRows[] = {
    {+1, +1, +1}, {-1, +1, +1}, {+1, -1, +1}, {+1, +1, -1},
    {-1, -1, +1}, {+1, -1, -1}, {-1, +1, -1}, {-1, -1, -1},
};
constexpr int kMirrorRowCount = 8;

glm::vec3 MirrorRow(int r) {
    return r >= 0 && r < kMirrorRowCount ? kMirrorRows[r] : glm::vec3(1.0f);
}

// The particle's place on the spline. A particle with no start lifetime has no age to
// measure (0 / 0); it is treated as newborn, at the start of its run (t = 0 running first
// to last, t = 1 the other way), so it never gets a non-finite position or poisons its
// trail.
float SplineParameter(const Particle& p, bool firstToLast) {
    const float ratio = p.startLifetime > 0.0f ? p.remainingLifetime / p.startLifetime : 1.0f;
    return firstToLast ? 1.0f - ratio : ratio;
}

int MaxParticles(const ParticleSystem& emitter) {
    return std::max(0, emitter.main.maxParticles);
}

// The per-particle loop of the relaxed pass, compiled once with and once without mirror
// rows so the hot loop carries no test of the option.
template <bool kMirrored>
void RelaxedLoop(Particle* records, glm::vec4* data1, glm::vec4* data2, int count,
                 const Spline& spline, bool firstToLast, Random& random, int maxRan) {
    const Spline::WorldPoints path = spline.GetWorldPoints();
    for (int i = 0; i < count; ++i) {
        Particle& particle = records[i];
        const glm::vec4 last = data1[i];
        const glm::vec3 point = path(SplineParameter(particle, firstToLast));
        glm::vec3 push = point - glm::vec3(last);
        if constexpr (kMirrored) {
            glm::vec4 dir = data2[i];
            if (dir.w == 0.0f) [[unlikely]] {
                // Once per particle for its whole life.
                dir = glm::vec4(MirrorRow(random.Range(0, maxRan)), 1.0f);
                data2[i] = dir;
            }
            push *= glm::vec3(dir);
        }
        if (last.w != 0.0f) {
            // Pushed twice: the shape is drawn at twice the spline's scale around the
            // particle's own motion.
            particle.position += push;
            particle.position += push;
        }
        // The unmirrored point: the signs flip the push, not the reference.
        data1[i] = glm::vec4(point, 1.0f);
    }
}

} // namespace

void ParticlesFollowBezier::OnCreate() {
    cachedTransform = &sceneObject();
    cachedPS = GetComponent<ParticleSystem>();
    cachedMainModule = cachedPS;
    // Sized to the emitter as it is now, without the cap: a larger authored maximum keeps
    // its full buffer.
    if (const ParticleSystem* main = cachedMainModule.get())
        particles.resize(static_cast<std::size_t>(MaxParticles(*main)));
    if (followMode == FollowMode::Relaxed) {
        particleData.reserve(particles.size());
        particleData2.reserve(particles.size());
    }
}

void ParticlesFollowBezier::OnLateUpdate() {
    if (!spline || !cachedPS)
        return;
    ParticleSystem& emitter = *cachedPS.get();
    const ParticleSystem* main = cachedMainModule.get();
    const int wanted = std::min(MaxParticles(main ? *main : emitter), MAX_PARTICLE_COUNT);
    if (particles.size() < static_cast<std::size_t>(wanted))
        particles.assign(static_cast<std::size_t>(wanted), Particle{});

    const int count = emitter.GetParticles(std::span<Particle>(particles));
    if (followMode == FollowMode::Relaxed)
        RelaxedPass(count);
    else
        StrictPass(count);
    emitter.SetParticles(std::span<const Particle>(particles.data(), particles.size()), count);
}

void ParticlesFollowBezier::RelaxedPass(int count) {
    ParticleSystem& emitter = *cachedPS.get();
    const bool mirrored = randomDirection;
    if (particleData.capacity() == 0)
        particleData.reserve(particles.size());
    if (mirrored && particleData2.capacity() == 0)
        particleData2.reserve(particles.size());

    emitter.GetCustomSlot(particleData, CustomSlot::Custom1);
    if (mirrored)
        emitter.GetCustomSlot(particleData2, CustomSlot::Custom2);
    if (mirrored) {
        RelaxedLoop<true>(particles.data(), particleData.data(), particleData2.data(), count,
                          *spline.get(), firstToLast, engine().random(), maxRan);
    } else {
        RelaxedLoop<false>(particles.data(), particleData.data(), nullptr, count, *spline.get(),
                           firstToLast, engine().random(), maxRan);
    }
    emitter.SetCustomSlot(particleData, CustomSlot::Custom1);
    if (mirrored)
        emitter.SetCustomSlot(particleData2, CustomSlot::Custom2);
}

void ParticlesFollowBezier::StrictPass(int count) {
    const SceneObject* anchor = cachedTransform.get();
    if (!anchor)
        return;
    const Spline::WorldPoints path = spline.get()->GetWorldPoints();
    // The spline's start sits on this object, whichever way the particles run.
    const glm::vec3 offset = anchor->position() - path(0.0f);
    Particle* records = particles.data();
    for (int i = 0; i < count; ++i)
        records[i].position = path(SplineParameter(records[i], firstToLast)) + offset;
}

void ParticlesFollowBezier::VisitFields(FieldVisitor& v) {
    VisitRef(v, "spline", spline);
    VisitEnum(v, "followMode", followMode, {"Relaxed", "Strict"});
    v.Visit("firstToLast", firstToLast);
    v.Visit("randomDirection", randomDirection);
    v.Visit("maxRan", maxRan);
    v.Visit("cachedTransform", cachedTransform);
    VisitRef(v, "cachedPS", cachedPS);
    VisitRef(v, "cachedMainModule", cachedMainModule);
    v.Visit("particles", particles);
    v.Visit("particleData", particleData);
    v.Visit("particleData2", particleData2);
}

} // namespace wp
