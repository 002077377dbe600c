// One whole simulation frame of the default scene (every component, the emitter, the path
// follower and the trail recording; no drawing) at 25000 and 100000 particles, in steady
// state, on one core. Also the bytes the emitter and the follower keep per particle. Every
// benchmark counts the allocations of its timed frames (must be 0).
#include "AllocationCount.h"
#include "content/AllComponents.h"
#include "content/AssetBundle.h"
#include "content/SceneLoader.h"
#include "motion/ParticlesFollowBezier.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>

namespace wp {
namespace {

constexpr double kStep = 1.0 / 60.0;

// The default scene with its emitter asked for `particles` and emitting enough to keep
// that many alive (the particles live 5 s), run until it is full and its trails are long.
class DefaultScene {
public:
    explicit DefaultScene(int particles) {
        engine_.time().SetFixedStep(static_cast<float>(kStep));
        engine_.screen().width = 1080;
        engine_.screen().height = 1920;
        engine_.host().SetPreferences(std::make_shared<MemoryPreferenceStore>());
        RegisterAllComponents(registry_);

        const auto bytes = FindAsset(SceneLoader::kDefaultScene);
        if (!bytes)
            throw std::runtime_error("the default scene is not embedded");
        nlohmann::ordered_json file = nlohmann::ordered_json::parse(bytes->begin(), bytes->end());
        for (auto& object : file.at("objects")) {
            if (object.at("name") != "GROUP")
                continue;
            for (auto& child : object.at("children")) {
                for (auto& component : child.at("components")) {
                    if (component.at("type") != "ParticleSystem")
                        continue;
                    auto& fields = component.at("fields");
                    fields["maxParticles"] = particles;
                    fields["rateOverTime"] = particles / 4.9;
                }
            }
        }
        const SceneLoader loader(registry_);
        loader.LoadText(engine_.scene(), file.dump(), "default scene", AssetSource());
        emitter_ = engine_.scene().FindFirstOfType<ParticleSystem>();
        follower_ = engine_.scene().FindFirstOfType<ParticlesFollowBezier>();
        if (!emitter_ || !follower_)
            throw std::runtime_error("the default scene has no emitter with a follower");
        for (int frame = 0; frame < 6 * 60; ++frame)
            engine_.Step(kStep);
    }

    void Frame() { engine_.Step(kStep); }
    const ParticleSystem& emitter() const { return *emitter_; }
    // The emitter's storage and the follower's buffers.
    std::size_t bytes() const {
        return emitter_->storageBytes() + follower_->particles.capacity() * sizeof(Particle) +
               (follower_->particleData.capacity() + follower_->particleData2.capacity()) *
                   sizeof(glm::vec4);
    }

private:
    Engine engine_;
    ComponentRegistry registry_;
    ParticleSystem* emitter_ = nullptr;
    ParticlesFollowBezier* follower_ = nullptr;
};

void BM_SimulationFrame(benchmark::State& state) {
    DefaultScene scene(static_cast<int>(state.range(0)));
    const std::size_t before = bench::AllocationCount();
    for (auto _ : state)
        scene.Frame();
    const std::size_t allocations = bench::AllocationCount() - before;
    const int live = scene.emitter().particleCount();
    state.counters["particles"] = live;
    state.counters["time_per_particle"] = benchmark::Counter(
        live, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["bytes_per_particle"] =
        static_cast<double>(scene.bytes()) / static_cast<double>(live);
}
BENCHMARK(BM_SimulationFrame)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wp

BENCHMARK_MAIN();
