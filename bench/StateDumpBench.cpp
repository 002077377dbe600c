// The state dump of an engine whose preference store holds N entries, from a thousand to a
// million: the dump must grow linearly with the store (a bug report of a large store takes
// seconds, not minutes).
#include "content/StateDump.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace wp {
namespace {

void BM_DumpOfALargeStore(benchmark::State& state) {
    const auto entries = static_cast<int>(state.range(0));
    PreferenceMap values;
    for (int i = 0; i < entries; ++i)
        values.emplace("Key_" + std::to_string(i), std::to_string(i));
    Engine engine;
    engine.host().SetPreferences(std::make_shared<MemoryPreferenceStore>(std::move(values)));
    const ComponentRegistry registry;
    for (auto _ : state) {
        nlohmann::ordered_json dump = DumpState(engine, registry);
        benchmark::DoNotOptimize(dump);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DumpOfALargeStore)
    ->RangeMultiplier(10)
    ->Range(1000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
} // namespace wp

BENCHMARK_MAIN();
