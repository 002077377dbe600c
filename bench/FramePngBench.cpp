// Writing a rendered frame as PNG, the last step of `wallpaper render`: the default scene at
// 1080x1920 drawn once headless (EGL; Mesa's llvmpipe where there is no GPU), then encoded
// to a file again and again. Reports the file's size too, since the encoder trades it for
// time.
#include "HeadlessGl.h"
#include "desktop/session/Session.h"
#include "render/HeadlessContext.h"
#include "render/Png.h"
#include "render/SceneRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The default scene after ten simulated seconds, as a render's first frame shows it.
std::vector<std::uint8_t> DefaultFrame(glm::ivec2 size) {
    const std::unique_ptr<wp::Session> scene = wp::bench::DefaultSceneAfter(size, 600);
    wp::Session& session = *scene;
    wp::RenderSettings settings;
    settings.msaaSamples = 1;
    wp::SceneRenderer renderer(settings);
    wp::FrameHooks hooks;
    hooks.render = [&] {
        renderer.Render(session.engine().scene(), *session.camera(), size.x, size.y);
    };
    session.Step(0.0, hooks);
    std::vector<std::uint8_t> rgba;
    renderer.ReadPixels(rgba);
    return rgba;
}

void BM_WriteFramePng(benchmark::State& state) {
    const glm::ivec2 size(1080, 1920);
    const std::unique_ptr<wp::HeadlessContext> context = wp::bench::HeadlessContextOrSkip(state);
    if (!context)
        return;
    const std::vector<std::uint8_t> rgba = DefaultFrame(size);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("wp-frame-png-bench-" + std::to_string(::getpid()) + ".png");
    for (auto _ : state)
        wp::WritePng(path.string(), size.x, size.y, rgba);
    std::error_code ec;
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1024.0;
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_WriteFramePng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
