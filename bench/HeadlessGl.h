// What the drawing benchmarks share: a headless GL context, or the benchmark skipped with
// the reason, and the default scene run to a steady state.
#pragma once

#include "desktop/session/Session.h"
#include "render/HeadlessContext.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <string>

namespace wp::bench {

// Null, with the benchmark skipped, when this machine has no headless GL.
inline std::unique_ptr<HeadlessContext> HeadlessContextOrSkip(benchmark::State& state) {
    try {
        return std::make_unique<HeadlessContext>();
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("no headless GL: ") + e.what()).c_str());
        return nullptr;
    }
}

// The default scene at this size after `steps` fixed steps of 1/60 s.
inline std::unique_ptr<Session> DefaultSceneAfter(glm::ivec2 size, int steps) {
    SessionOptions options;
    options.size = size;
    options.fixedStep = 1.0f / 60.0f;
    auto session = std::make_unique<Session>(options);
    for (int i = 0; i < steps; ++i)
        session->Step(0.0);
    return session;
}

} // namespace wp::bench
