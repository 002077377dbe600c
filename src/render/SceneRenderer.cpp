/*
 * Turns a scene into one finished frame and remembers which framebuffer holds it. Render gathers
 * the enabled renderers into a sorted list, then takes one of two paths: the general one draws the
 * items in order into an offscreen target, resolves it and adds the glow, while RenderFromLayer
 * makes a frame of trails alone from a single light layer. Both record the framebuffer and size
 * that DrawLabels, Present and ReadPixels work from, so Render has to come first. Labels go over
 * the frame itself, so they reach a copy made by Present or ReadPixels only when drawn before it.
 */
#include "render/SceneRenderer.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SpriteRenderer.h"
#include "render/BloomPass.h"
#include "render/FrameTargets.h"
#include "render/FrameView.h"
#include "render/GlApi.h"
#include "render/MeshPass.h"
#include "render/ParticlePass.h"
#include "render/ReducedLayer.h"
#include "render/TextPass.h"
#include "render/TextureCache.h"
#include "render/TrailPass.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>

namespace wp {

namespace {

// Either an emitter with its renderer, or an index into the mesh pass; the other half keeps its
// default. The pointers are borrowed from the scene and are used only within the Render call that
// filled them in.
struct DrawItem {
    int order = 0; // sorting order, then scene order
    int sequence = 0;
    const ParticleSystemRenderer* emitterRenderer = nullptr;
    const ParticleSystem* emitter = nullptr;
    int mesh = -1;
};

} // namespace

// The scratch lists are members so that their storage is reused from frame to frame; Render
// empties them before filling them again.
struct SceneRenderer::Impl {
    explicit Impl(RenderSettings s) : settings(s) {}

    RenderSettings settings;
    TextureCache textures;
    FrameTargets targets;
    TrailPass trails;
    ParticlePass particles;
    MeshPass meshes;
    BloomPass bloom;
    std::unique_ptr<ReducedLayer> reduced; // made when trails are first drawn at reduced size
    ReducedLayer& Reduced() {
        if (!reduced)
            reduced = std::make_unique<ReducedLayer>();
        return *reduced;
    }
    std::unique_ptr<TextPass> text;        // made for the first labels: its font atlas is large
    std::vector<Renderer*> renderers;
    std::vector<DrawItem> items;
    bool timing = false;
    std::optional<GLuint> window;  // may be drawn into straight; see DrawStraightInto
    GLuint frameFramebuffer = 0;   // where the last frame is
    bool frameInWindow = false;    // ...which is the window's framebuffer
    int frameWidth = 0, frameHeight = 0;
    PassSeconds passSeconds{};
    std::clock_t passStart = 0;

    void StartTiming() {
        if (!timing)
            return;
        // Waits out work queued before the frame, which would otherwise be charged to its first
        // pass.
        glFinish();
        passStart = std::clock();
    }
    // Charges the CPU time since the last mark to pass.
    void EndPass(RenderPass pass) {
        if (!timing)
            return;
        // GL calls may return before their work is done; without the wait the cost of this pass
        // would show up in a later one.
        glFinish();
        const std::clock_t now = std::clock();
        // Sums build up over frames and over several marks of the same pass, until ResetPassTimes.
        passSeconds[static_cast<std::size_t>(pass)] +=
            static_cast<double>(now - passStart) / CLOCKS_PER_SEC;
        passStart = now;
    }
};

SceneRenderer::SceneRenderer(RenderSettings settings) : impl_(std::make_unique<Impl>(settings)) {}

// Defined here, where Impl is complete, since the unique_ptr has to delete it.
SceneRenderer::~SceneRenderer() = default;

RenderSettings& SceneRenderer::settings() {
    return impl_->settings;
}

// Zero until the first Render, which DrawLabels and Present take to mean that there is no frame
// yet.
int SceneRenderer::width() const {
    return impl_->frameWidth;
}

int SceneRenderer::height() const {
    return impl_->frameHeight;
}

// Only stores the choice. The next Render acts on it, and only when it takes the trails-only path.
void SceneRenderer::DrawStraightInto(std::optional<unsigned> framebuffer) {
    impl_->window = framebuffer;
}

void SceneRenderer::SetPassTiming(bool on) {
    impl_->timing = on;
}

const PassSeconds& SceneRenderer::passCpuSeconds() const {
    return impl_->passSeconds;
}

void SceneRenderer::ResetPassTimes() {
    impl_->passSeconds = {};
}

void SceneRenderer::Render(const Scene& scene, const Camera& camera, int widthPx, int heightPx) {
    Impl& m = *impl_;
    const RenderSettings& s = m.settings;
    // At zero intensity the glow would add nothing, so its blurred levels are not built either.
    const bool glow = s.bloom && s.bloomIntensity > 0.0f;
    const FrameView view = FrameView::Of(camera, widthPx, heightPx, s.minLineWidthPx);
    Log* log = &scene.engine().log();
    // The time from here to the first mark, which includes gathering and sorting the renderers, is
    // charged to Clear.
    m.StartTiming();

    m.renderers.clear();
    scene.FindAllOfType(m.renderers);
    m.items.clear();
    m.meshes.BeginFrame();
    int sequence = 0;
    for (Renderer* r : m.renderers) {
        if (!r->enabled())
            continue;
        DrawItem item;
        item.order = r->sortingOrder;
        // Counted even for a renderer dropped below: gaps do no harm, as the numbers are only
        // compared.
        item.sequence = sequence++;
        if (const auto* psr = dynamic_cast<const ParticleSystemRenderer*>(r)) {
            item.emitterRenderer = psr;
            item.emitter = psr->GetComponent<ParticleSystem>();
            if (!item.emitter)
                continue;
        } else if (const auto* line = dynamic_cast<const LineRenderer*>(r)) {
            item.mesh = m.meshes.AddLine(*line, view, m.textures, log);
            // A negative index means there is nothing to draw. Leaving the item out also keeps it
            // from counting against the trails-only path below.
            if (item.mesh < 0)
                continue;
        } else if (const auto* sprite = dynamic_cast<const SpriteRenderer*>(r)) {
            item.mesh = m.meshes.AddSprite(*sprite, view, m.textures, log);
            if (item.mesh < 0)
                continue; // invisible
        } else {
            continue;
        }
        m.items.push_back(item);
    }
    // std::sort may reorder equal elements, so the sequence settles ties and keeps overlapping
    // items from swapping between frames. Orders 1, 0, 1 in scene order are drawn as the second,
    // the first, then the third.
    std::sort(m.items.begin(), m.items.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });

    // Bytes as stored, so the GL's own float-to-byte rounding gives them back exactly.
    const Rgba8 bg = ToRgba8(camera.backgroundColor);
    const float background[4] = {
        static_cast<float>(bg.r) / 255.0f, static_cast<float>(bg.g) / 255.0f,
        static_cast<float>(bg.b) / 255.0f, static_cast<float>(bg.a) / 255.0f};

    // Where all that is drawn is trails, unless multisampled, the frame is made in one pass
    // from their layer (at any size, the frame's own included) and the glow built from it:
    // the frame is written once and never read, so it needs no offscreen image and may go
    // straight into the window.
    const bool reducedTrails = s.trailScale < 1.0f;
    // With no items at all this stays true, so an empty scene that is not multisampled also goes
    // through RenderFromLayer.
    bool onlyTrails = s.msaaSamples <= 1;
    for (const DrawItem& item : m.items)
        onlyTrails = onlyTrails && item.emitter && item.emitter->trails.enabled &&
                     !item.emitterRenderer->renderParticles;
    if (onlyTrails) {
        RenderFromLayer(view, background, glow, log);
        // This path returns early, so it needs its own purge.
        m.textures.Purge();
        return;
    }

    m.targets.Ensure(widthPx, heightPx, s.msaaSamples);
    m.frameWidth = widthPx;
    m.frameHeight = heightPx;
    m.frameFramebuffer = m.targets.outputFramebuffer();
    m.frameInWindow = false;
    // Comes after Ensure, which may remake the framebuffer, and opens the colour mask so that the
    // clear can write the background's alpha.
    PrepareState(m.targets.sceneFramebuffer(), widthPx, heightPx);
    glClearColor(background[0], background[1], background[2], background[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    // Nothing below writes alpha, which stays the background's.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    m.EndPass(RenderPass::Clear);

    // The frame pixels touched so far, gathered over the passes; the glow is built from this area.
    PixelRect drawn;
    // The lines and sprites collected above go up together, before the loop draws them one by one
    // by index.
    m.meshes.Upload(view, drawn);
    m.trails.BeginFrame();
    m.particles.BeginFrame();
    for (const DrawItem& item : m.items) {
        if (item.emitter) {
            if (reducedTrails && item.emitter->trails.enabled) {
                // Added onto the frame before the particles, as the order asks.
                ReducedLayer& layer = m.Reduced();
                // The one layer is reused for each emitter in turn, so its light has to be added
                // onto the frame before the next Begin clears it. At scale 0.5 a 1920x1080 frame
                // gets a 960x540 layer, and ViewOf doubles the world size of a pixel to match.
                layer.Begin(widthPx, heightPx, s.trailScale);
                // Kept apart from drawn because it is in layer pixels; AddOnto returns the same
                // area in frame pixels.
                PixelRect trailsDrawn;
                m.trails.Draw(*item.emitter, *item.emitterRenderer, layer.ViewOf(view),
                              m.textures, log, s.trailSubdivisions, trailsDrawn);
                drawn.Add(layer.AddOnto(m.targets.sceneFramebuffer(), trailsDrawn));
                glViewport(0, 0, widthPx, heightPx);
            } else {
                m.trails.Draw(*item.emitter, *item.emitterRenderer, view, m.textures, log,
                              s.trailSubdivisions, drawn);
            }
            m.EndPass(RenderPass::Trails);
            if (item.emitterRenderer->renderParticles)
                m.particles.Draw(*item.emitter, *item.emitterRenderer, view, m.textures, log,
                                 drawn);
        } else {
            m.meshes.Draw(item.mesh, view);
        }
        // Meshes are charged here too, together with the particles.
        m.EndPass(RenderPass::Particles);
    }

    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m.targets.Resolve();
    m.EndPass(RenderPass::Composite);
    // The glow reads the resolved image, so this has to follow Resolve. When Build returns false
    // nothing is added, and its time falls to the Composite mark below.
    if (glow && m.bloom.Build(m.targets.outputTexture(), background, widthPx, heightPx, drawn,
                              s.glowResolution)) {
        m.EndPass(RenderPass::Glow);
        m.bloom.Composite(m.targets.outputFramebuffer(), s.bloomIntensity);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m.targets.outputFramebuffer());
    m.EndPass(RenderPass::Composite);
    m.textures.Purge();
}

bool SceneRenderer::holdsOffscreenFrame() const {
    return impl_->targets.held();
}

void SceneRenderer::PrepareState(unsigned framebuffer, int widthPx, int heightPx) {
    // A window's GL state may have been changed by others (a GUI library): set all we rely on.
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // The scissor box and the colour mask also limit glClear, so both are opened here for the
    // clear that follows in the callers.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, widthPx, heightPx);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Expects items to hold emitters alone, as Render has checked: the loop below follows both
// pointers without a test.
void SceneRenderer::RenderFromLayer(const FrameView& view, const float background[4], bool glow,
                                    Log* log) {
    Impl& m = *impl_;
    const RenderSettings& s = m.settings;
    const int widthPx = view.widthPx, heightPx = view.heightPx;
    m.frameWidth = widthPx;
    m.frameHeight = heightPx;
    m.frameInWindow = m.window.has_value();
    if (m.frameInWindow) {
        m.frameFramebuffer = *m.window;
        // A full-size frame (8 MB at 1920x1080) is not kept for steps that do not draw one.
        m.targets.Release();
    } else {
        // One sample is enough, as this path is taken only without multisampling.
        m.targets.Ensure(widthPx, heightPx, 1);
        m.frameFramebuffer = m.targets.outputFramebuffer();
    }

    PrepareState(m.frameFramebuffer, widthPx, heightPx);
    glClearColor(background[0], background[1], background[2], background[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    m.EndPass(RenderPass::Clear);

    // Every emitter's trails into one layer: they all add light, so their order does not
    // change the sum.
    ReducedLayer& layer = m.Reduced();
    // Leaves the layer bound, cleared and with the viewport over it, so the draws below land in
    // it.
    layer.Begin(widthPx, heightPx, s.trailScale);
    const FrameView layerView = layer.ViewOf(view);
    m.trails.BeginFrame();
    PixelRect trailsDrawn;
    for (const DrawItem& item : m.items)
        m.trails.Draw(*item.emitter, *item.emitterRenderer, layerView, m.textures, log,
                      s.trailSubdivisions, trailsDrawn);
    // Turns the area into frame pixels and notes what the next Begin must clear. At half size, a
    // span of 10 to 20 layer pixels grows by one each side to 9 to 21, and becomes 18 to 42 in the
    // frame.
    const PixelRect drawn = layer.Finish(trailsDrawn);
    // The trail pass leaves additive blending on, which must not carry over into the glow and the
    // final composition.
    glDisable(GL_BLEND);
    m.EndPass(RenderPass::Trails);

    // Kept for ComposeFrame, which has to know whether there are blurred levels to add.
    const bool glowBuilt = glow && m.bloom.BuildFromLayer(layer.texture(), layer.width(),
                                                          layer.height(), widthPx, heightPx,
                                                          drawn, s.glowResolution);
    m.EndPass(RenderPass::Glow);
    m.bloom.ComposeFrame(m.frameFramebuffer, widthPx, heightPx, layer.texture(), layer.width(),
                         layer.height(), drawn, background, glowBuilt, s.bloomIntensity);
    glBindFramebuffer(GL_FRAMEBUFFER, m.frameFramebuffer);
    glViewport(0, 0, widthPx, heightPx);
    m.EndPass(RenderPass::Composite);
}

void SceneRenderer::DrawLabels(std::span<const LabelRequest> labels) {
    Impl& m = *impl_;
    if (labels.empty() || m.frameWidth == 0)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m.frameFramebuffer);
    glViewport(0, 0, m.frameWidth, m.frameHeight);
    glDisable(GL_SCISSOR_TEST);
    // Labels blend their colour over the frame but leave the background's alpha as it is.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    if (!m.text)
        m.text = std::make_unique<TextPass>();
    m.text->Draw(labels, m.frameWidth, m.frameHeight);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void SceneRenderer::Present(unsigned framebuffer) const {
    const Impl& m = *impl_;
    if (m.frameWidth == 0)
        return;
    // A frame drawn straight into framebuffer 0 needs no copy for Present(0), but presenting it
    // into another framebuffer still takes the blit below.
    if (m.frameInWindow && framebuffer == m.frameFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return; // drawn there already
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.frameFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // The scissor test clips blits as well, so a box left by other code would cut the frame.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Source and target rectangles are equal, so pixels are copied one to one without scaling.
    glBlitFramebuffer(0, 0, m.frameWidth, m.frameHeight, 0, 0, m.frameWidth, m.frameHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void SceneRenderer::ReadPixels(std::vector<std::uint8_t>& rgba) const {
    const Impl& m = *impl_;
    const auto w = static_cast<std::size_t>(m.frameWidth), h = static_cast<std::size_t>(m.frameHeight);
    // Before the first Render both sizes are 0, which leaves rgba empty and ends the call here.
    rgba.resize(w * h * 4);
    if (rgba.empty())
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.frameFramebuffer);
    // Rows must follow each other without padding, as the buffer is sized for that. With an
    // alignment of 8, a row 3 pixels wide would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m.frameWidth, m.frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom to top. Rows are swapped a block at a time through the stack, as
    // copies: swapping bytes one by one took 5 ms of a 1080x1920 one-frame render.
    const std::size_t stride = w * 4;
    std::uint8_t block[4096];
    // Half the rows is enough, as each step swaps a pair. With 5 rows, 0 swaps with 4 and 1 with
    // 3, while the middle one stays.
    for (std::size_t y = 0; y < h / 2; ++y) {
        std::uint8_t* top = rgba.data() + y * stride;
        std::uint8_t* bottom = rgba.data() + (h - 1 - y) * stride;
        for (std::size_t x = 0; x < stride; x += sizeof block) {
            // The last block of a row may be shorter: a width of 1080 gives 4320 bytes, copied as
            // 4096 and then 224.
            const std::size_t n = std::min(sizeof block, stride - x);
            std::memcpy(block, top + x, n);
            std::memcpy(top + x, bottom + x, n);
            std::memcpy(bottom + x, block, n);
        }
    }
}

} // namespace wp
