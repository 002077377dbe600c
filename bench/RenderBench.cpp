// The renderer on a headless context (EGL; Mesa's llvmpipe where there is no GPU) drawing
// the default scene in steady state, portrait and landscape: CPU milliseconds per frame of
// each pass, counted over every thread of the process, since a CPU rasteriser draws on
// threads of its own. Set LP_NUM_THREADS to fix llvmpipe's thread count.
#include "HeadlessGl.h"
#include "desktop/session/Session.h"
#include "render/AdaptiveQuality.h"
#include "render/GlTexture.h"
#include "render/HeadlessContext.h"
#include "render/SceneRenderer.h"

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <array>
#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr const char* kPassNames[wp::kRenderPassCount] = {"clear_ms", "particles_ms", "trails_ms",
                                                          "glow_ms", "composite_ms"};

void BM_RenderDefaultScene(benchmark::State& state) {
    const glm::ivec2 size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::unique_ptr<wp::HeadlessContext> context = wp::bench::HeadlessContextOrSkip(state);
    if (!context)
        return;
    // Five simulated seconds, so the emitter is at its steady count.
    const std::unique_ptr<wp::Session> scene = wp::bench::DefaultSceneAfter(size, 300);
    wp::Session& session = *scene;
    // Each step of the quality ladder from the shipped settings: 0 those (4 samples a pixel),
    // then 2 and 1 samples, one curve sample per trail segment, the glow from a quarter of
    // the frame (where a CPU rasteriser's ladder starts), then the trails at 0.8, 0.65 and
    // 0.55 of its size.
    const wp::RenderSettings settings =
        wp::AdaptiveQuality(wp::RenderSettings{}, static_cast<int>(state.range(2))).settings();
    wp::SceneRenderer renderer(settings);
    // window 1: the frame goes straight into a framebuffer of eight-bit BGRA, as a window's
    // is on a software rasteriser's X11 or Wayland surface, when the frame allows it.
    wp::gl::Texture windowTexture;
    wp::gl::Framebuffer windowFramebuffer;
    if (state.range(3) == 1) {
        wp::gl::MakeBgraColorTarget(windowTexture, windowFramebuffer, size.x, size.y);
        renderer.DrawStraightInto(windowFramebuffer.id());
    }
    wp::FrameHooks hooks;
    hooks.render = [&] {
        renderer.Render(session.engine().scene(), *session.camera(), size.x, size.y);
    };
    // Shaders compile and buffers grow in the first frames.
    for (int i = 0; i < 3; ++i)
        session.Step(0.0, hooks);
    glFinish();

    renderer.SetPassTiming(true);
    renderer.ResetPassTimes();
    double frameSeconds = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        session.Step(0.0, hooks);
        glFinish();
        frameSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    const wp::PassSeconds& passes = renderer.passCpuSeconds();
    double drawn = 0;
    for (int p = 0; p < wp::kRenderPassCount; ++p) {
        drawn += passes[static_cast<std::size_t>(p)];
        state.counters[kPassNames[p]] = benchmark::Counter(
            passes[static_cast<std::size_t>(p)] * 1e3, benchmark::Counter::kAvgIterations);
    }
    state.counters["drawing_ms"] =
        benchmark::Counter(drawn * 1e3, benchmark::Counter::kAvgIterations);
    // The whole frame: simulation and the wallpaper's logic too.
    state.counters["frame_ms"] =
        benchmark::Counter(frameSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderDefaultScene)
    ->ArgNames({"width", "height", "step", "window"})
    ->ArgsProduct({{1080}, {1920}, {0, 1, 2, 3, 4, 5, 6, 7}, {0}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 3, 4, 5, 6, 7}, {0}})
    ->ArgsProduct({{540}, {960}, {0, 7}, {0}})
    ->ArgsProduct({{1080}, {1920}, {5, 6, 7}, {1}})
    ->ArgsProduct({{540}, {960}, {7}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
