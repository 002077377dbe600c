// What the control socket costs the wallpaper's loop: the poll it makes every frame with
// nobody asking, and one whole request answered (connect, ask, reply), with the
// allocations each makes.
#include "AllocationCount.h"
#include "desktop/control/ControlClient.h"
#include "desktop/control/ControlSocket.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>

namespace {

using wp::ControlEndpoint;
using wp::ControlSocket;

// The process id keeps benchmark runs going on at the same time in separate directories. Within
// one process the path is the same on each call, so the clean-up finds what the set-up used.
std::filesystem::path BenchDirectory() {
    return std::filesystem::temp_directory_path() /
           ("wp-control-bench-" + std::to_string(::getpid()));
}

void BM_PollWithNobodyAsking(benchmark::State& state) {
    const ControlEndpoint endpoint = wp::MakeControlEndpoint(BenchDirectory(), "bench");
    auto socket = ControlSocket::Listen(endpoint, {});
    const ControlSocket::Handler handler = [](std::string_view) { return std::string("ok"); };
    // Read after the set-up, so what Listen and the handler allocate stays out of the difference.
    const std::size_t before = wp::bench::AllocationCount();
    for (auto _ : state)
        socket->Poll(handler);
    // kAvgIterations divides by the iterations: 2000 allocations over 1000 polls would show as 2.
    state.counters["allocs/poll"] =
        benchmark::Counter(static_cast<double>(wp::bench::AllocationCount() - before),
                           benchmark::Counter::kAvgIterations);
    socket.reset();
    std::filesystem::remove_all(BenchDirectory());
}
BENCHMARK(BM_PollWithNobodyAsking);

void BM_OneRequestAnswered(benchmark::State& state) {
    const ControlEndpoint endpoint = wp::MakeControlEndpoint(BenchDirectory(), "bench");
    auto socket = ControlSocket::Listen(endpoint, {});
    const ControlSocket::Handler handler = [](std::string_view) { return std::string("ok {}"); };
    for (auto _ : state) {
        // The client needs a thread of its own while this one polls. With a deferred launch
        // wait_for would return deferred, never ready, and the loop below would not end.
        auto reply = std::async(std::launch::async,
                                [&] { return wp::SendControlRequest(endpoint, "status"); });
        // A zero wait only tests the future, so polling goes on without a sleep; thread start-up
        // is timed too.
        while (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            socket->Poll(handler);
        benchmark::DoNotOptimize(reply.get());
    }
    socket.reset();
    std::filesystem::remove_all(BenchDirectory());
}
BENCHMARK(BM_OneRequestAnswered)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
