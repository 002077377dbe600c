// A one-shot `wallpaper render --frames 1` at 1080x1920, the whole program started afresh
// each time: milliseconds from the fork to the PNG written (its last close after writing)
// and to the process gone. This is what a script that renders a frame waits for; driver
// and shader start-up, the first frame and the PNG all count. Run it on the cores and with
// the llvmpipe threads to measure (taskset, LP_NUM_THREADS); Mesa's shader cache is used
// as a user's second run finds it.
#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads what the watch has seen; the time of the last close after writing `name` is kept.
void Drain(int watch, const std::string& name, Clock::time_point start, double& writtenMs) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(watch, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (const char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && name == event->name)
                writtenMs = MsSince(start);
            at += sizeof(inotify_event) + event->len;
        }
    }
}

void BM_RenderFirstFrame(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wp-start-up-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = "frame.png";
    const std::string out = (dir / name).string();
    double writtenSum = 0.0, exitSum = 0.0;
    for (auto _ : state) {
        std::filesystem::remove(out);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE) < 0) {
            state.SkipWithError("inotify is not available");
            break;
        }
        const Clock::time_point start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(WP_WALLPAPER_PROGRAM, "wallpaper", "render", "--frames", "1", "--out",
                  out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        double writtenMs = -1.0, exitMs = -1.0;
        int status = 0;
        while (exitMs < 0.0) {
            pollfd ready{watch, POLLIN, 0};
            poll(&ready, 1, 1);
            Drain(watch, name, start, writtenMs);
            if (waitpid(child, &status, WNOHANG) == child)
                exitMs = MsSince(start);
        }
        Drain(watch, name, start, writtenMs);
        close(watch);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || writtenMs < 0.0) {
            state.SkipWithError("wallpaper render failed or wrote no PNG");
            break;
        }
        state.SetIterationTime(exitMs / 1000.0);
        writtenSum += writtenMs;
        exitSum += exitMs;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    const auto runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["written_ms"] = writtenSum / runs;
        state.counters["exit_ms"] = exitSum / runs;
    }
}
BENCHMARK(BM_RenderFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
