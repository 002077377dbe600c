// `wallpaper render`: runs the wallpaper headless at a fixed step and writes what it draws,
// as the last frame (PNG), every frame (numbered PNGs in a directory) or a video (ffmpeg).
// Needs no display: the frames are drawn on a headless GL context.
#pragma once

#include "desktop/session/CommandCommon.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace wp {

inline constexpr double kMaxWarmupSeconds = 3600.0;
// A warm-up of more steps than this (a long one at a tiny step) is refused rather than run
// for hours.
inline constexpr std::int64_t kMaxWarmupSteps = 1'000'000;

// Of the shared options, size is the image's size too.
struct RenderRequest : HeadlessRequest {
    // FILE.png: the last frame; DIR/ (a trailing slash or an existing directory): every
    // frame as DIR/frame-00000.png, ... (DIR is created when missing, its parent must
    // exist); FILE.mp4: a video at 1 / dtSeconds frames per second, written as
    // FILE.partial.mp4 until its last frame is in.
    std::filesystem::path out;
    std::int64_t frames = 120; // frames to write, 1 or more
    // Seconds the scene runs, in steps of dtSeconds, before the first written frame: long
    // enough by default for the trails to draw the whole figure. 0..kMaxWarmupSeconds.
    double warmupSeconds = 10.0;
    bool showFps = false;                // draw the frame-time readout
    std::optional<QualityChoice> quality; // nullopt: the best step this GL is offered
    std::string videoProgram = "ffmpeg"; // the encoder for FILE.mp4, found on PATH
    // Once every output is written and closed and the summary said, end the process at once
    // (exit code 0) instead of returning: the command line's render sets it, since tearing
    // down the GL, its compiler and the scene only delays the shell. Sanitizer builds return
    // as usual, so their leak check still runs.
    bool endProcessWhenDone = false;
};

// The memory a render of size takes at its peak, in bytes: 100 MB and 10 bytes a pixel, as
// measured with Mesa's llvmpipe (1080x1920 119 MB, 8192x8192 795 MB, 16384x16384 2.77 GB).
std::uint64_t RenderPeakBytes(glm::ivec2 size);

// What to say before a render of size, given the memory there is (MemAvailable and free
// swap; nullopt: not known): nothing below a gigabyte; above, what it takes; beyond what
// there is, why it does not start.
struct RenderMemoryNote {
    std::string text;
    bool refuse = false;
};
std::optional<RenderMemoryNote> CheckRenderMemory(glm::ivec2 size,
                                                  std::optional<std::uint64_t> availableBytes);

// Runs one request. SIGINT or SIGTERM ends it between frames with 128 + the signal, saying
// on err what was written. Returns 0 on success, 2 for bad usage (a bad option value, an unreadable
// or invalid scene, preference or events file, a missing directory) and 1 for failures (no
// GL, a size that does not fit in memory, a frame the GL cannot hold, ffmpeg missing or
// failing, an output that cannot be written). The summary
// goes to out, diagnostics and the engine's warnings and errors to err.
//
// The warm-up runs after the events of frame 0 and draws nothing; the events file's frame N
// counts written frames. Frames in which the wallpaper is hidden (a visibility event) draw
// nothing and keep the previous image; frames before anything was drawn are not written.
int RunRenderCommand(const RenderRequest& request, std::ostream& out, std::ostream& err);

// Registers `render` on app.
void AddRenderCommand(CLI::App& app);

} // namespace wp
