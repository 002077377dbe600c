// The emitter at 25000 live particles in steady state: simulation, trail recording, and
// the copies a component working on particle records makes every frame, per particle, with an
// allocation count that must stay 0.
#include "AllocationCount.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kParticles = 25000;
constexpr float kStep = 1.0f / 60.0f;

// An emitter like the wallpaper's: 25000 particles, world space, trails that record a
// point every frame and keep a second of history.
class SteadyEmitter {
public:
    SteadyEmitter() {
        engine_.time().SetFixedStep(kStep);
        auto ps = std::make_shared<wp::ParticleSystem>();
        ps->main.maxParticles = kParticles;
        ps->main.startLifetime = {4, 6};
        ps->main.startSpeed = {1, 2};
        ps->main.simulationSpace = wp::SimulationSpace::World;
        ps->main.gravityModifier = 0.05f;
        ps->emission.rateOverTime = 6000;
        ps->shape.shape = wp::EmitterShape::Sphere;
        ps->trails.enabled = true;
        ps->trails.lifetime = 1;
        ps->trails.minVertexDistance = 0.01f;
        ps->trails.maxPointsPerTrail = 64;
        object_ = engine_.scene().CreateObject("emitter");
        object_->AddComponent(ps);
        ps_ = ps.get();
        for (int i = 0; i < 600; ++i)
            Frame();
    }

    // What the engine does for the emitter in one frame, with the emitter travelling.
    void Simulate() {
        t_ += kStep;
        object_->SetPosition({std::sin(t_), std::cos(t_ * 0.7f), 0.0f});
        ps_->OnSimulate(kStep);
    }
    void Record() { ps_->OnRecordHistory(); }
    void Frame() {
        Simulate();
        Record();
    }
    wp::ParticleSystem& emitter() { return *ps_; }

private:
    wp::Engine engine_;
    wp::SceneObject* object_ = nullptr;
    wp::ParticleSystem* ps_ = nullptr;
    float t_ = 0;
};

// Counts the allocations made inside its scope.
class AllocationScope {
public:
    explicit AllocationScope(std::uint64_t& total)
        : total_(total), start_(wp::bench::AllocationCount()) {}
    ~AllocationScope() { total_ += wp::bench::AllocationCount() - start_; }

private:
    std::uint64_t& total_;
    std::uint64_t start_;
};

void Report(benchmark::State& state, std::uint64_t allocations, int particles) {
    state.SetItemsProcessed(state.iterations() * particles);
    state.counters["particles"] = particles;
    state.counters["allocsPerIter"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_EmitterFrame(benchmark::State& state) {
    SteadyEmitter e;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        AllocationScope scope(allocations);
        e.Frame();
    }
    Report(state, allocations, e.emitter().particleCount());
}
BENCHMARK(BM_EmitterFrame)->Unit(benchmark::kMicrosecond);

void BM_EmitterSimulate(benchmark::State& state) {
    SteadyEmitter e;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        {
            AllocationScope scope(allocations);
            e.Simulate();
        }
        state.PauseTiming();
        e.Record();
        state.ResumeTiming();
    }
    Report(state, allocations, e.emitter().particleCount());
}
BENCHMARK(BM_EmitterSimulate)->Unit(benchmark::kMicrosecond);

void BM_EmitterRecordTrails(benchmark::State& state) {
    SteadyEmitter e;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.Simulate();
        state.ResumeTiming();
        AllocationScope scope(allocations);
        e.Record();
    }
    Report(state, allocations, e.emitter().particleCount());
}
BENCHMARK(BM_EmitterRecordTrails)->Unit(benchmark::kMicrosecond);

// The copies a component that works on particle records makes every frame: particles and
// both custom slots out and back (the path follower works in place instead).
void BM_EmitterFollowerCopies(benchmark::State& state) {
    SteadyEmitter e;
    wp::ParticleSystem& ps = e.emitter();
    std::vector<wp::Particle> particles(kParticles);
    std::vector<glm::vec4> slot1, slot2;
    slot1.reserve(kParticles);
    slot2.reserve(kParticles);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        AllocationScope scope(allocations);
        const int n = ps.GetParticles(particles);
        ps.GetCustomSlot(slot1, wp::CustomSlot::Custom1);
        ps.GetCustomSlot(slot2, wp::CustomSlot::Custom2);
        ps.SetCustomSlot(slot1, wp::CustomSlot::Custom1);
        ps.SetCustomSlot(slot2, wp::CustomSlot::Custom2);
        ps.SetParticles(particles, n);
        benchmark::ClobberMemory();
    }
    Report(state, allocations, ps.particleCount());
}
BENCHMARK(BM_EmitterFollowerCopies)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
