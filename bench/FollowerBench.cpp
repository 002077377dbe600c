// The particle path follower at 25000 live particles, relaxed with random directions and
// strict, against a plain copy of the bytes the relaxed pass must read and write. Also the two
// halves of the follower's cost on their own: the emitter round trip and the spline
// lookups. Every benchmark counts the allocations of its timed frames (must be 0).
#include "AllocationCount.h"
#include "motion/ParticlesFollowBezier.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace wp {
namespace {

constexpr int kParticles = 25000;

// An emitter full of particles spread over their lives, and a follower on a looped
// eight-point shape.
struct Rig {
    explicit Rig(FollowMode mode) {
        engine.time().SetFixedStep(1.0f / 60.0f);
        SceneObject* shapeObject = engine.scene().CreateObject("shape");
        spline = shapeObject->AddComponent<Spline>();
        std::vector<BezierPoint> points;
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * 0.785398f;
            const glm::vec3 p{3.0f * std::cos(a), 3.0f * std::sin(2.0f * a), 0.5f * std::sin(a)};
            const glm::vec3 h{-std::sin(a), std::cos(2.0f * a), 0.0f};
            points.push_back({p, -h, h});
        }
        spline->SetPoints(points);
        spline->SetLoop(true);

        SceneObject* o = engine.scene().CreateObject("emitter");
        auto ps = std::make_shared<ParticleSystem>();
        ps->main.maxParticles = kParticles;
        ps->main.playOnAwake = false;
        ps->emission.enabled = false;
        o->AddComponent(ps);
        emitter = ps.get();
        emitter->Emit(kParticles);
        std::vector<Particle> live(kParticles);
        const int n = emitter->GetParticles(live);
        Random random(7);
        for (Particle& p : live) {
            p.startLifetime = 10.0f;
            p.remainingLifetime = random.Range(0.01f, 10.0f);
        }
        emitter->SetParticles(live, n);

        auto f = std::make_shared<ParticlesFollowBezier>();
        f->followMode = mode;
        o->AddComponent(f);
        follower = f.get();
        follower->spline = spline;
        // The first pass records points and draws the mirror rows; later ones push.
        follower->OnLateUpdate();
    }

    Engine engine;
    Spline* spline = nullptr;
    ParticleSystem* emitter = nullptr;
    ParticlesFollowBezier* follower = nullptr;
};

// time_per_particle prints as a time (ns); allocs_per_frame must be 0.
void ReportPerParticle(benchmark::State& state, std::size_t allocations) {
    state.counters["time_per_particle"] = benchmark::Counter(
        kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void RunFollower(benchmark::State& state, FollowMode mode) {
    Rig rig(mode);
    const std::size_t before = bench::AllocationCount();
    for (auto _ : state) {
        rig.follower->OnLateUpdate();
        benchmark::ClobberMemory();
    }
    ReportPerParticle(state, bench::AllocationCount() - before);
}

void BM_FollowerRelaxedRandomDirections(benchmark::State& state) {
    RunFollower(state, FollowMode::Relaxed);
}
BENCHMARK(BM_FollowerRelaxedRandomDirections);

void BM_FollowerStrict(benchmark::State& state) {
    RunFollower(state, FollowMode::Strict);
}
BENCHMARK(BM_FollowerStrict);

// The floor: a plain copy of the 80 bytes a particle the relaxed pass must read and write,
// each array out of the emitter's storage and back where the pass writes it. In: position
// (12), remaining and start lifetime (4 + 4), custom slots 1 and 2 (16 + 16); back:
// position and slot 1 (12 + 16). The pass itself writes slot 2 once in a particle's life.
void BM_BaselineMemcpy(benchmark::State& state) {
    struct Field {
        std::vector<std::byte> live, copy;
        bool writtenBack;
    };
    const std::size_t sizes[] = {sizeof(glm::vec3), sizeof(float), sizeof(float), sizeof(glm::vec4),
                                 sizeof(glm::vec4)};
    const bool written[] = {true, false, false, true, false};
    std::vector<Field> fields;
    std::size_t bytesPerParticle = 0;
    for (std::size_t f = 0; f < std::size(sizes); ++f) {
        const std::size_t bytes = kParticles * sizes[f];
        fields.push_back(
            {std::vector<std::byte>(bytes), std::vector<std::byte>(bytes), written[f]});
        bytesPerParticle += sizes[f] * (written[f] ? 2 : 1);
    }
    const std::size_t before = bench::AllocationCount();
    for (auto _ : state) {
        for (Field& f : fields)
            std::memcpy(f.copy.data(), f.live.data(), f.live.size());
        benchmark::ClobberMemory();
        for (Field& f : fields) {
            if (f.writtenBack)
                std::memcpy(f.live.data(), f.copy.data(), f.live.size());
        }
        benchmark::ClobberMemory();
    }
    ReportPerParticle(state, bench::AllocationCount() - before);
    state.counters["bytes_per_particle"] = static_cast<double>(bytesPerParticle);
}
BENCHMARK(BM_BaselineMemcpy);

// What the relaxed pass no longer does: records and both slots out of the emitter and back.
void BM_EmitterRoundTrip(benchmark::State& state) {
    Rig rig(FollowMode::Relaxed);
    std::vector<Particle> buffer(kParticles);
    std::vector<glm::vec4> slot1, slot2;
    slot1.reserve(kParticles);
    slot2.reserve(kParticles);
    const std::size_t before = bench::AllocationCount();
    for (auto _ : state) {
        const int n = rig.emitter->GetParticles(buffer);
        rig.emitter->GetCustomSlot(slot1, CustomSlot::Custom1);
        rig.emitter->GetCustomSlot(slot2, CustomSlot::Custom2);
        benchmark::ClobberMemory();
        rig.emitter->SetCustomSlot(slot1, CustomSlot::Custom1);
        rig.emitter->SetCustomSlot(slot2, CustomSlot::Custom2);
        rig.emitter->SetParticles(std::span<const Particle>(buffer), n);
    }
    ReportPerParticle(state, bench::AllocationCount() - before);
}
BENCHMARK(BM_EmitterRoundTrip);

// The spline's side alone: one point per particle at the particles' own t.
void BM_SplineGetPoint(benchmark::State& state) {
    Rig rig(FollowMode::Relaxed);
    std::vector<float> ts(kParticles);
    Random random(7);
    for (float& t : ts)
        t = random.value();
    const std::size_t before = bench::AllocationCount();
    for (auto _ : state) {
        glm::vec3 sum(0.0f);
        for (float t : ts)
            sum += rig.spline->GetPoint(t);
        benchmark::DoNotOptimize(sum);
    }
    ReportPerParticle(state, bench::AllocationCount() - before);
}
BENCHMARK(BM_SplineGetPoint);

} // namespace
} // namespace wp

BENCHMARK_MAIN();
