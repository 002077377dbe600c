// Draws a scene through a camera with OpenGL ES 3.0: the exact background colour, every
// emitter's trails as glowing camera-facing ribbons, line renderers, sprites, and the
// GUI labels on top. The frame is drawn offscreen (multisampled, then resolved), so it
// can be read back or presented into any framebuffer, such as a window's; a frame of
// trails alone, not multisampled, may instead go straight into the window's
// (DrawStraightInto).
//
// Needs a current GL ES 3.0 context (a window's, or HeadlessContext) for its whole life,
// and must be destroyed while that context is still current. Knows nothing of windows.
#pragma once

#include "platform/engine/Gui.h"
#include "render/RenderSettings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace wp {

class Camera;
struct FrameView;
class Log;
class Scene;

// The parts of a frame whose cost is measured apart: the clear, particles with sprites and
// lines, trails, the glow's blurred levels, and the resolve with the glow added back.
enum class RenderPass { Clear, Particles, Trails, Glow, Composite };
inline constexpr int kRenderPassCount = 5;
using PassSeconds = std::array<double, kRenderPassCount>;

class SceneRenderer {
public:
    // Compiles the shaders; throws std::runtime_error when the context cannot run them.
    explicit SceneRenderer(RenderSettings settings = {});
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Takes effect at the next Render.
    RenderSettings& settings();

    // Draws the scene's enabled renderers on active objects into the offscreen frame,
    // which is (re)made at this size, or into the framebuffer given to DrawStraightInto.
    // The aspect ratio comes from the size. Textures are uploaded once per Texture object;
    // a bad one draws white and is reported once in the scene's engine log. Throws
    // std::runtime_error for a size the GL cannot hold.
    void Render(const Scene& scene, const Camera& camera, int widthPx, int heightPx);
    // Draws the labels (pixels, origin top left) over the rendered frame.
    void DrawLabels(std::span<const LabelRequest> labels);
    // Copies the frame into a framebuffer of the same size: 0 is the window's. Nothing to
    // do when the frame was drawn straight into it.
    void Present(unsigned framebuffer = 0) const;
    // Lets frames that need no offscreen image (trails alone, not multisampled, as every step
    // a CPU rasteriser is offered draws them) be drawn straight into framebuffer, a window's of the size given to Render,
    // which saves a copy of the whole frame each; nullopt (the default) always draws
    // offscreen. Labels and ReadPixels then use that framebuffer.
    void DrawStraightInto(std::optional<unsigned> framebuffer);
    // Whether the offscreen frame's images are held: not while frames go straight into the
    // window, so a step that draws none keeps no full-size image.
    bool holdsOffscreenFrame() const;
    // The frame as RGBA8, rows from the top, width * height * 4 bytes (rgba is resized;
    // its storage is reused from frame to frame).
    void ReadPixels(std::vector<std::uint8_t>& rgba) const;

    int width() const;
    int height() const;

    // When on, Render waits for the GL after each pass and adds the process's CPU time over
    // it (all threads: a CPU rasteriser draws on threads of its own) to passCpuSeconds. The
    // waits stall the pipeline, so only benchmarks turn it on.
    void SetPassTiming(bool on);
    const PassSeconds& passCpuSeconds() const;
    void ResetPassTimes();

private:
    struct Impl;
    void PrepareState(unsigned framebuffer, int widthPx, int heightPx);
    void RenderFromLayer(const FrameView& view, const float background[4], bool glow, Log* log);
    std::unique_ptr<Impl> impl_;
};

} // namespace wp
