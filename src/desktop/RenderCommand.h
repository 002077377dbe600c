// `wallpaper render`: runs the wallpaper headless at a fixed step and writes what it draws,
// as the last frame (PNG), every frame (numbered PNGs in a directory) or a video (ffmpeg).
// Needs no display: the frames are drawn on a headless GL context.
#pragma once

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

struct RenderRequest {
    // FILE.png: the last frame; DIR/ (a trailing slash or an existing directory): every
    // frame as DIR/frame-00000.png, ... (the directory is created when missing); FILE.mp4:
    // a video at 1 / dtSeconds frames per second.
    std::filesystem::path out;
    std::int64_t frames = 120;                   // frames to run, 1 or more
    glm::ivec2 size{1080, 1920};                 // screen and image pixels, each 1..16384
    double dtSeconds = 1.0 / 60.0;               // the fixed step, seconds a frame, > 0
    std::uint64_t seed = 1;                      // the engine's random seed
    std::optional<std::filesystem::path> scene;  // nullopt: the embedded default scene
    std::optional<std::filesystem::path> prefs;  // read into memory, never written
    std::optional<std::filesystem::path> events; // the events file applied frame by frame
    std::string clock = "2025-01-01T12:00:00";   // the local wall clock at the first frame
    bool gyroscope = true;                       // false: a device without one
    bool showFps = false;                        // draw the frame-time readout
    std::string videoProgram = "ffmpeg";         // the encoder for FILE.mp4, found on PATH
};

// Runs one request. Returns 0 on success, 2 for bad usage (a bad option value, an unreadable
// or invalid scene, preference or events file) and 1 for failures (no GL, a frame the GL
// cannot hold, ffmpeg missing or failing, an output that cannot be written). The summary
// goes to out, diagnostics and the engine's warnings and errors to err.
//
// Frames in which the wallpaper is hidden (a visibility event) draw nothing and keep the
// previous image; frames before anything was drawn are not written.
int RunRenderCommand(const RenderRequest& request, std::ostream& out, std::ostream& err);

// Registers `render` on app.
void AddRenderCommand(CLI::App& app);

} // namespace wp
