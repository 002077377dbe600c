// Spline queries as the particle follower makes them: 25000 random t values per frame,
// plus what a change costs (a table rebuild, a world refresh after the object moved).
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/spline/Spline.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace wp {
namespace {

constexpr int kParticles = 25000;

// A closed 16-point wavy ring, like the default shapes: uneven handles, so the parameter
// speed varies along it.
std::vector<BezierPoint> Ring() {
    std::vector<BezierPoint> points;
    constexpr int kCount = 16;
    for (int i = 0; i < kCount; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / kCount;
        const float r = i % 2 == 0 ? 1.0f : 0.6f;
        const glm::vec3 p{r * std::cos(a), r * std::sin(a), 0.0f};
        const glm::vec3 tangent{-std::sin(a), std::cos(a), 0.0f};
        const float handle = i % 3 == 0 ? 0.05f : 0.2f;
        points.push_back({p, -tangent * handle, tangent * handle});
    }
    return points;
}

std::vector<float> RandomTs() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    std::vector<float> ts(kParticles);
    for (float& t : ts)
        t = d(rng);
    return ts;
}

// The timed frames: one point per t, written out like particle positions, so the loop is
// the follower's.
void TimeLookups(benchmark::State& state, const Spline& spline, const std::vector<float>& ts) {
    std::vector<glm::vec3> out(ts.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < ts.size(); ++i)
            out[i] = spline.GetPoint(ts[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    state.counters["ns/call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kParticles,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// depth: how many ancestors the spline's object has (the version check walks them).
void GetPointRandom(benchmark::State& state) {
    Engine engine;
    SceneObject* parent = nullptr;
    for (int d = 0; d < state.range(0); ++d) {
        parent = engine.scene().CreateObject("parent", parent);
        parent->SetLocalPosition({0.5f, 0.0f, 0.0f});
    }
    SceneObject* object = engine.scene().CreateObject("shape", parent);
    object->SetLocalRotation(EulerDegrees({0.0f, 0.0f, 30.0f}));
    auto* spline = object->AddComponent<Spline>();
    spline->SetPoints(Ring());
    spline->SetLoop(true);
    const std::vector<float> ts = RandomTs();
    spline->GetPoint(0.0f); // build the tables outside the timing
    TimeLookups(state, *spline, ts);
}
BENCHMARK(GetPointRandom)->Arg(0)->Arg(1)->Arg(3)->ArgName("depth");

// Particles in order of age, as an emitter keeps them: t rises through the table.
void GetPointSorted(benchmark::State& state) {
    Engine engine;
    auto* spline = engine.scene().CreateObject("shape")->AddComponent<Spline>();
    spline->SetPoints(Ring());
    spline->SetLoop(true);
    std::vector<float> ts = RandomTs();
    std::sort(ts.begin(), ts.end());
    spline->GetPoint(0.0f);
    TimeLookups(state, *spline, ts);
}
BENCHMARK(GetPointSorted);

// A change of points: the next query rebuilds the arc-length table.
void RebuildTable(benchmark::State& state) {
    Engine engine;
    auto* spline = engine.scene().CreateObject("shape")->AddComponent<Spline>();
    std::vector<BezierPoint> a = Ring();
    std::vector<BezierPoint> b = a;
    b[0].position.x += 0.1f;
    bool flip = false;
    for (auto _ : state) {
        spline->SetPoints(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(spline->GetPoint(0.5f));
    }
}
BENCHMARK(RebuildTable)->Unit(benchmark::kMicrosecond);

// The object moved: the next query refreshes the world copy of the table.
void RefreshWorld(benchmark::State& state) {
    Engine engine;
    SceneObject* object = engine.scene().CreateObject("shape");
    auto* spline = object->AddComponent<Spline>();
    spline->SetPoints(Ring());
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.001f;
        object->SetLocalPosition({x, 0.0f, 0.0f});
        benchmark::DoNotOptimize(spline->GetPoint(0.5f));
    }
}
BENCHMARK(RefreshWorld)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wp

BENCHMARK_MAIN();
