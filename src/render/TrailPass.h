// Draws emitters' trails as camera-facing textured ribbons expanded on the GPU: per frame
// each trail's own recorded points go up once, packed newest first, into a float texture,
// with one small record per trail (head, width, colour, first point, count), and each
// trail is one instance of a triangle strip whose vertex shader fetches its points and
// neighbours with texelFetch.
#pragma once

#include "platform/engine/Gradient.h"
#include "platform/engine/ParticleSystem.h"
#include "render/GlName.h"
#include "render/GlProgram.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wp {

class Log;
class ParticleSystemRenderer;
class TextureCache;
struct FrameView;
struct PixelRect;

class TrailPass {
public:
    TrailPass();
    ~TrailPass();

    // Starts a frame: batches are handed out again from the first.
    void BeginFrame() { used_ = 0; }
    // Uploads and draws the trails of one emitter, live ones and those that outlive their
    // particles, and grows drawn by them. subdivisions (1..8) curve samples per recorded
    // segment.
    void Draw(const ParticleSystem& system, const ParticleSystemRenderer& renderer,
              const FrameView& view, TextureCache& textures, Log* log, int subdivisions,
              PixelRect& drawn);

private:
    struct Instance {
        float head[3];          // the particle, in trail space
        float width;            // world units before the width over the trail
        float color[4];         // colour over lifetime at the particle's age, times the tint
        std::int32_t first;     // texel of the trail's newest recorded point
        std::int32_t count;     // recorded points
        float alongTexelsPerPx; // of the trail texture, along the trail
    };
    struct Batch;

    // What packing needs of the emitter and the frame.
    struct PackFrame {
        const TrailSettings* trails = nullptr;
        const FrameView* view = nullptr;
        glm::mat4 toView{1.0f}; // trail space to camera space
        glm::mat4 toClip{1.0f}; // trail space to clip space
        float widthPx = 1, heightPx = 1;
        RgbaF tint;
        float maxWidthOverTrail = 1;
        float minSegmentPx = 1; // between points kept
        float invLifetime = 1;  // 1 / trail lifetime, seconds
        float textureWidth = 1; // texels along the trail texture
    };
    // True when the points strictly between from and to lie within a fraction of a pixel
    // of the chord from px[from] to px[to], and along it.
    static bool Straight(const glm::vec2* px, int from, int to);
    // Appends the drawn trails of v to the batch, unsorted, and grows drawn by them; false
    // when their points would pass maxTexels (the trails from there on are left out).
    bool Pack(Batch& b, const TrailView& v, const PackFrame& f, std::int64_t maxTexels,
              PixelRect& drawn);
    // Orders the batch's records by point count into cpu; returns the largest count.
    static int SortByCount(Batch& b);
    // Points the bound vertex array's per-trail attributes at the record offsetBytes on.
    static void PointInstancesAt(std::size_t offsetBytes);
    void UpdateLookup(Batch& b, const TrailSettings& trails);

    gl::Program program_;
    GLint uToView_, uProjection_, uSubdivisions_, uNow_, uInvLifetime_, uPixelScale_, uMinWidthPx_,
        uPerspective_, uTextureHeight_;
    std::vector<std::unique_ptr<Batch>> batches_;
    int used_ = 0;
    GLuint sampler_ = 0;
    GLint maxTextureSize_ = 0;
    bool warnedTooMany_ = false;
};

} // namespace wp
