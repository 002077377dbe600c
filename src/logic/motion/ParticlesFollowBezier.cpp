#include "motion/ParticlesFollowBezier.h"

#include "platform/engine/BitCast.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/FloatLanes.h"
#include "platform/engine/SceneObject.h"

#include <algorithm>
#include <cstdint>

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
float SplineParameter(float remainingLifetime, float startLifetime, bool firstToLast) {
    const float ratio = startLifetime > 0.0f ? remainingLifetime / startLifetime : 1.0f;
    return firstToLast ? 1.0f - ratio : ratio;
}

// The emitter's maximum as the emitter accepted it: a refused maximum (beyond the
// emitter's bound) must not size the buffer either.
int MaxParticles(const ParticleSystem& emitter) {
    return std::max(0, emitter.acceptedMaxParticles());
}

// Particles are followed a block at a time: their spline parameters and table steps four
// at a time, then the particles one by one, each with its point. A block's scratch (3 KB)
// stays in the nearest cache.
constexpr int kBlock = Spline::WorldPoints::kStepsAtOnce;

// SplineParameter for t[0 .. count - 1], lane by lane.
void SplineParameters(const float* __restrict remaining, const float* __restrict start, int count,
                      bool firstToLast, float* __restrict t) {
    using namespace lanes;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const Float4 r = Load(remaining + i);
        const Float4 s = Load(start + i);
        // Lanes with no start lifetime divide 0 by 0 here and are then replaced.
        const Float4 ratio = s > 0.0f ? r / s : Splat(1.0f);
        Store(t + i, firstToLast ? 1.0f - ratio : ratio);
    }
    for (; i < count; ++i)
        t[i] = SplineParameter(remaining[i], start[i], firstToLast);
}

// w == 0 of either sign, as a float comparison says, tested on the bits where they are.
bool IsZero(const float& w) {
    return (BitCast<std::uint32_t>(w) & 0x7fffffffu) == 0;
}

// Walks the live particles a block at a time: each block's spline parameters and table
// steps are worked out together, then perBlock(base, n, steps) handles its n particles.
template <class PerBlock>
[[gnu::always_inline]] inline void ForEachBlock(const LiveParticles& live, int count,
                                                const Spline::WorldPoints& path, bool firstToLast,
                                                PerBlock&& perBlock) {
    alignas(16) float t[kBlock];
    Spline::WorldPoints::Steps steps;
    for (int base = 0; base < count; base += kBlock) {
        const int n = std::min(kBlock, count - base);
        SplineParameters(live.remainingLifetime + base, live.startLifetime + base, n, firstToLast,
                         t);
        path.Locate(t, n, steps);
        perBlock(base, n, steps);
    }
}

// One particle of the relaxed pass. kFourFloats reads the position with the float after
// it (the next particle's x), which every particle but the last one has.
template <bool kMirrored, bool kFourFloats>
[[gnu::always_inline]] inline void RelaxParticle(glm::vec3& position, glm::vec4& data1,
                                                 glm::vec4& data2, lanes::Float4 point,
                                                 Random& random, int maxRan) {
    using namespace lanes;
    const bool processed = !IsZero(data1.w);
    // The point's w = 1 is stored as the processed mark.
    Float4 push = point - Load(data1);
    if constexpr (kMirrored) {
        if (IsZero(data2.w)) [[unlikely]] {
            // Once per particle for its whole life.
            data2 = glm::vec4(MirrorRow(random.Range(0, maxRan)), 1.0f);
        }
        push *= Load(data2);
    }
    if (processed) {
        // Pushed twice: the shape is drawn at twice the spline's scale around the particle's
        // own motion.
        Float4 p = kFourFloats ? Load(&position.x) : Load3(position);
        p += push;
        p += push;
        Store3(position, p);
    }
    // The unmirrored point: the signs flip the push, not the reference.
    Store(data1, point);
}

// The per-particle loop of the relaxed pass, on the emitter's arrays in place, compiled
// once with and once without mirror rows so the hot loop carries no test of the option.
template <bool kMirrored>
void RelaxedLoop(const LiveParticles& live, int count, const Spline::WorldPoints& path,
                 bool firstToLast, Random& random, int maxRan) {
    ForEachBlock(live, count, path, firstToLast,
                 [&](int base, int n, const Spline::WorldPoints::Steps& steps) {
                     glm::vec3* __restrict position = live.position + base;
                     glm::vec4* __restrict data1 = live.custom1 + base;
                     glm::vec4* __restrict data2 = live.custom2 + base;
                     // Particles with another one after them in the arrays.
                     const int withNext = base + n < count ? n : n - 1;
                     int i = 0;
                     for (; i < withNext; ++i)
                         RelaxParticle<kMirrored, true>(position[i], data1[i], data2[i],
                                                        path.PointAt(steps, i), random, maxRan);
                     for (; i < n; ++i)
                         RelaxParticle<kMirrored, false>(position[i], data1[i], data2[i],
                                                         path.PointAt(steps, i), random, maxRan);
                 });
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

    // The pass works on the emitter's own arrays, reading and writing only the fields it
    // uses. The buffer's length still bounds how many particles are followed, as copying
    // them into it would, and the rest are killed as writing the buffer back would.
    const LiveParticles live = emitter.liveParticles();
    const int count =
        static_cast<int>(std::min(static_cast<std::size_t>(live.count), particles.size()));
    if (followMode == FollowMode::Relaxed)
        RelaxedPass(live, count);
    else
        StrictPass(live, count);
    emitter.KeepFirst(count);
}

void ParticlesFollowBezier::RelaxedPass(const LiveParticles& live, int count) {
    const bool mirrored = randomDirection;
    if (particleData.capacity() == 0)
        particleData.reserve(particles.size());
    if (mirrored && particleData2.capacity() == 0)
        particleData2.reserve(particles.size());
    relaxedPassRan_ = true;

    const Spline::WorldPoints path = spline.get()->GetWorldPoints();
    if (mirrored)
        RelaxedLoop<true>(live, count, path, firstToLast, engine().random(), maxRan);
    else
        RelaxedLoop<false>(live, count, path, firstToLast, engine().random(), maxRan);
}

void ParticlesFollowBezier::StrictPass(const LiveParticles& live, int count) {
    const SceneObject* anchor = cachedTransform.get();
    if (!anchor)
        return;
    const Spline::WorldPoints path = spline.get()->GetWorldPoints();
    // The spline's start sits on this object, whichever way the particles run.
    const lanes::Float4 offset = lanes::Load3(anchor->position() - path(0.0f));
    ForEachBlock(live, count, path, firstToLast,
                 [&](int base, int n, const Spline::WorldPoints::Steps& steps) {
                     glm::vec3* __restrict position = live.position + base;
                     for (int i = 0; i < n; ++i)
                         lanes::Store3(position[i], path.PointAt(steps, i) + offset);
                 });
}

void ParticlesFollowBezier::RefreshWorkingCopies() {
    // The pass needs no copies of the slots; the lists show what it left in them.
    ParticleSystem* emitter = cachedPS.get();
    if (!relaxedPassRan_ || !emitter)
        return;
    emitter->GetCustomSlot(particleData, CustomSlot::Custom1);
    if (randomDirection)
        emitter->GetCustomSlot(particleData2, CustomSlot::Custom2);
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
    RefreshWorkingCopies();
    v.Visit("particleData", particleData);
    v.Visit("particleData2", particleData2);
}

} // namespace wp
