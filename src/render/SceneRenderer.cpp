/*
 * Runs a whole frame: it clears the multisampled target, gathers the enabled renderers into a
 * sorted list, draws them through the trail, particle and mesh passes, resolves the result and
 * adds the glow. The passes share one rectangle of drawn pixels, which grows as they draw and
 * tells the bloom where there is something to blur. DrawLabels, Present and ReadPixels work on the
 * resolved output, so they have to follow a Render; labels go on before the frame is presented or
 * read.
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
#include "render/MeshPass.h"
#include "render/ParticlePass.h"
#include "render/ReducedLayer.h"
#include "render/TextPass.h"
#include "render/TextureCache.h"
#include "render/TrailPass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <ctime>

namespace wp {

namespace {

// One entry of the draw list. Either emitter and emitterRenderer are set, or mesh holds an item
// index from MeshPass; the draw loop tells them apart by emitter being non-null.
struct DrawItem {
    int order = 0; // sorting order, then scene order
    int sequence = 0;
    const ParticleSystemRenderer* emitterRenderer = nullptr;
    const ParticleSystem* emitter = nullptr;
    int mesh = -1;
};

} // namespace

// Holds the settings, the GL passes and the per-frame scratch. renderers and items are cleared
// rather than rebuilt each frame, so their storage is reused.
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
    std::unique_ptr<TextPass> text;        // made for the first labels: its font atlas is large
    std::vector<Renderer*> renderers;
    std::vector<DrawItem> items;
    bool timing = false;
    PassSeconds passSeconds{};
    std::clock_t passStart = 0;

    void StartTiming() {
        if (!timing)
            return;
        // Waits for GL work issued earlier, so that it is not charged to the first pass.
        glFinish();
        passStart = std::clock();
    }
    // Charges the CPU time since the last mark to pass.
    void EndPass(RenderPass pass) {
        if (!timing)
            return;
        glFinish();
        const std::clock_t now = std::clock();
        passSeconds[static_cast<std::size_t>(pass)] +=
            static_cast<double>(now - passStart) / CLOCKS_PER_SEC;
        // Each mark also starts the next pass, so all the time between StartTiming and the last
        // EndPass is charged to some pass. Times add up over frames until ResetPassTimes.
        passStart = now;
    }
};

SceneRenderer::SceneRenderer(RenderSettings settings) : impl_(std::make_unique<Impl>(settings)) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
SceneRenderer::~SceneRenderer() = default;

RenderSettings& SceneRenderer::settings() {
    return impl_->settings;
}

int SceneRenderer::width() const {
    return impl_->targets.width();
}

int SceneRenderer::height() const {
    return impl_->targets.height();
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
    // With zero intensity the glow would add nothing, so the blur is skipped as well.
    const bool glow = s.bloom && s.bloomIntensity > 0.0f;
    m.targets.Ensure(widthPx, heightPx, s.msaaSamples);
    const FrameView view = FrameView::Of(camera, widthPx, heightPx, s.minLineWidthPx);
    Log* log = &scene.engine().log();
    m.StartTiming();

    // A window's GL state may have been changed by others (a GUI library): set all we rely on.
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glBindFramebuffer(GL_FRAMEBUFFER, m.targets.sceneFramebuffer());
    glViewport(0, 0, widthPx, heightPx);

    // Clear with the stored bytes, so the GL's own float-to-byte rounding gives them back
    // exactly; nothing below writes alpha, which stays the background's.
    const Rgba8 bg = ToRgba8(camera.backgroundColor);
    // A stored byte of 51, for example, clears with 0.2. The same four values go to the bloom as
    // the background.
    const float background[4] = {
        static_cast<float>(bg.r) / 255.0f, static_cast<float>(bg.g) / 255.0f,
        static_cast<float>(bg.b) / 255.0f, static_cast<float>(bg.a) / 255.0f};
    // Alpha writes are on for the clear alone; the mask set after it keeps the scene's passes from
    // changing the background's alpha.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(background[0], background[1], background[2], background[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    m.EndPass(RenderPass::Clear);

    // Gathering, sorting and the mesh upload have no mark of their own; their time goes to
    // whichever pass ends next.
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
        // Counts renderers in scene order. Those skipped below leave gaps, which do no harm
        // because only the relative order matters.
        item.sequence = sequence++;
        if (const auto* psr = dynamic_cast<const ParticleSystemRenderer*>(r)) {
            item.emitterRenderer = psr;
            item.emitter = psr->GetComponent<ParticleSystem>();
            if (!item.emitter)
                continue;
        } else if (const auto* line = dynamic_cast<const LineRenderer*>(r)) {
            item.mesh = m.meshes.AddLine(*line, view, m.textures, log);
            if (item.mesh < 0)
                continue;
        } else if (const auto* sprite = dynamic_cast<const SpriteRenderer*>(r)) {
            item.mesh = m.meshes.AddSprite(*sprite, view, m.textures, log);
        } else {
            continue;
        }
        m.items.push_back(item);
    }
    // std::sort is not stable, so sequence breaks ties. Orders 1, 0, 0 with sequences 0, 1, 2 are
    // drawn as sequences 1, 2, 0.
    std::sort(m.items.begin(), m.items.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });

    PixelRect drawn;
    // All lines and sprites must have been added by now, since the vertices go up in one upload.
    // Sorting does not disturb this, as each entry carries its own mesh index.
    m.meshes.Upload(view, drawn);
    m.trails.BeginFrame();
    m.particles.BeginFrame();
    for (const DrawItem& item : m.items) {
        if (item.emitter) {
            if (s.trailResolution > 0 && item.emitter->trails.enabled) {
                // Added onto the frame before the particles, as the order asks.
                if (!m.reduced)
                    m.reduced = std::make_unique<ReducedLayer>();
                m.reduced->Begin(widthPx, heightPx, 2);
                PixelRect trailsDrawn;
                // trailsDrawn is in layer pixels, so it is kept apart from drawn until AddOnto has
                // converted it to frame pixels.
                m.trails.Draw(*item.emitter, *item.emitterRenderer, m.reduced->ViewOf(view),
                              m.textures, log, s.trailSubdivisions, trailsDrawn);
                drawn.Add(m.reduced->AddOnto(m.targets.sceneFramebuffer(), trailsDrawn));
                glViewport(0, 0, widthPx, heightPx);
            } else {
                m.trails.Draw(*item.emitter, *item.emitterRenderer, view, m.textures, log,
                              s.trailSubdivisions, drawn);
            }
            // Called for each emitter, so trail time is split from particle time even when
            // emitters alternate with lines and sprites.
            m.EndPass(RenderPass::Trails);
            if (item.emitterRenderer->renderParticles)
                m.particles.Draw(*item.emitter, *item.emitterRenderer, view, m.textures, log,
                                 drawn);
        } else {
            m.meshes.Draw(item.mesh, view);
        }
        m.EndPass(RenderPass::Particles);
    }

    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The bloom reads the output texture, so the samples have to be resolved before Build.
    m.targets.Resolve();
    m.EndPass(RenderPass::Composite);
    // When Build returns false there is nothing to composite, and its time falls under Composite
    // instead of Glow.
    if (glow && m.bloom.Build(m.targets.outputTexture(), background, widthPx, heightPx, drawn,
                              s.glowResolution)) {
        m.EndPass(RenderPass::Glow);
        m.bloom.Composite(m.targets.outputFramebuffer(), s.bloomIntensity);
    }
    // Leaves the finished frame bound, whether or not the glow ran.
    glBindFramebuffer(GL_FRAMEBUFFER, m.targets.outputFramebuffer());
    m.EndPass(RenderPass::Composite);
    m.textures.Purge();
}

// Does nothing before the first Render, when the targets still have zero width. Labels are drawn
// after the glow was added, so they do not glow themselves, and the alpha mask keeps the
// background's alpha under them.
void SceneRenderer::DrawLabels(std::span<const LabelRequest> labels) {
    Impl& m = *impl_;
    if (labels.empty() || m.targets.width() == 0)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m.targets.outputFramebuffer());
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // The pass is made on first use, so a scene without labels never pays for it.
    if (!m.text)
        m.text = std::make_unique<TextPass>();
    m.text->Draw(labels, m.targets.width(), m.targets.height());
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void SceneRenderer::Present(unsigned framebuffer) const {
    const FrameTargets& t = impl_->targets;
    if (t.width() == 0)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.outputFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // A scissor rectangle left enabled would clip the blit.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(0, 0, t.width(), t.height(), 0, 0, t.width(), t.height(), GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // Binds the destination for reading and drawing alike, so the caller can go on drawing into
    // it.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void SceneRenderer::ReadPixels(std::vector<std::uint8_t>& rgba) const {
    const FrameTargets& t = impl_->targets;
    const auto w = static_cast<std::size_t>(t.width()), h = static_cast<std::size_t>(t.height());
    // Before the first Render this resizes rgba to nothing, and the function returns without
    // touching the GL.
    rgba.resize(w * h * 4);
    if (rgba.empty())
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.outputFramebuffer());
    // Rows must be packed without padding to match the stride below; an alignment of 8 would pad
    // every row of an odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.width(), t.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom to top.
    const std::size_t stride = w * 4;
    // Swaps rows from the outside in. With five rows, 0 trades with 4 and 1 with 3, while the
    // middle row stays in place.
    for (std::size_t y = 0; y < h / 2; ++y)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(y * stride),
                         rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride),
                         rgba.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * stride));
}

} // namespace wp
