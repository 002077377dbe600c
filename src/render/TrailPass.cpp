#include "render/TrailPass.h"

#include "platform/engine/Log.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/SceneObject.h"
#include "render/FrameView.h"
#include "render/GlVertexArray.h"
#include "render/TextureCache.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace wp {

namespace {

// Points texture rows are this wide; a texel index i sits at (i & 2047, i >> 11).
constexpr int kPointsWidth = 2048;
// Samples of the colour and width over the trail, blended linearly in the shader.
constexpr int kLookupSize = 256;
// The shortest curve sample a trail is drawn with, in pixels: shorter ones cost vertices
// and show nothing.
constexpr float kMinSamplePx = 1.0f;
// A point may be left out where the trail is straighter than this, in pixels, around it.
constexpr float kStraightPx = 0.25f;
// ... and a left-out point's chord spans at most this share of the trail's lifetime.
constexpr float kLongestSegmentU = 1.0f / 12.0f;
// Trails are drawn in about this many groups of similar point counts.
constexpr int kCountGroups = 8;
// Trail vertices drawn before waiting for the driver. A CPU rasteriser bins every triangle
// of what it is given before it shades any, and its bins for many short trails piled in one
// place grow to gigabytes; waiting after each batch bounds them. The built-in scene draws
// well under one batch, even at 4K, and never waits here.
constexpr std::int64_t kVerticesBetweenWaits = 131'072;

// No vertex positions are uploaded: the vertex number gives the place along the trail and the side
// of the ribbon. With 4 subdivisions, vertex 13 is sample 6, halfway through segment 1, on the
// positive side. Numbers past a trail's last sample fold onto it and make triangles of zero area.
// The literals 2047 and 11 follow from kPointsWidth, and 255 and 254 from kLookupSize, so they
// have to change together. A ribbon 0.25 px wide with a 1 px minimum is drawn 1 px wide at a
// quarter of its alpha.
constexpr const char* kVertexShader = R"(#version 300 es
precision highp float;
precision highp int;
layout(location = 0) in vec4 iHead;  // xyz particle (trail space), w width
layout(location = 1) in vec4 iColor;
layout(location = 2) in ivec2 iRing; // first texel, point count
layout(location = 3) in float iAlongTexelsPerPx;
uniform highp sampler2D uPoints;     // xyz position, w time recorded; newest first

uniform highp sampler2D uLookup;     // row 0 colour over trail, row 1 width over trail
uniform mat4 uToView;
uniform mat4 uProjection;
uniform int uSubdivisions;
uniform float uNow;
uniform float uInvLifetime;
uniform vec2 uPixelScale;
uniform float uMinWidthPx;
uniform bool uPerspective;
out vec4 vColor;
uniform float uTextureHeight;       // texels across the trail texture
out vec2 vUv;
out float vLod;

// k = 0 is the particle itself, k >= 1 the recorded points from newest to oldest.
vec4 TrailPoint(int k) {
    k = clamp(k, 0, iRing.y);
    if (k == 0)
        return vec4(iHead.xyz, uNow);
    int t = iRing.x + k - 1;
    return texelFetch(uPoints, ivec2(t & 2047, t >> 11), 0);
}

vec4 Lookup(int row, float u) {
    float x = clamp(u, 0.0, 1.0) * 255.0;
    int i = min(int(x), 254);
    return mix(texelFetch(uLookup, ivec2(i, row), 0), texelFetch(uLookup, ivec2(i + 1, row), 0),
               x - float(i));
}

void main() {
    int last = iRing.y * uSubdivisions;
    int j = min(gl_VertexID >> 1, last);
    int segment = j / uSubdivisions;
    float f = float(j - segment * uSubdivisions) / float(uSubdivisions);
    vec4 p0 = TrailPoint(segment - 1);
    vec4 p1 = TrailPoint(segment);
    vec4 p2 = TrailPoint(segment + 1);
    vec4 p3 = TrailPoint(segment + 2);
    // Catmull-Rom through the recorded points, so a few points still make a smooth curve.
    vec3 a = 2.0 * p1.xyz;
    vec3 b = p2.xyz - p0.xyz;
    vec3 c = 2.0 * p0.xyz - 5.0 * p1.xyz + 4.0 * p2.xyz - p3.xyz;
    vec3 d = 3.0 * p1.xyz - p0.xyz - 3.0 * p2.xyz + p3.xyz;
    vec3 position = 0.5 * (a + f * (b + f * (c + f * d)));
    vec3 tangent = b + f * (2.0 * c + 3.0 * f * d);
    float recorded = mix(p1.w, p2.w, f);

    vec3 viewPosition = (uToView * vec4(position, 1.0)).xyz;
    vec3 viewTangent = mat3(uToView) * tangent;
    vec3 toEye = uPerspective ? -normalize(viewPosition) : vec3(0.0, 0.0, -1.0);
    vec3 across = cross(viewTangent, toEye);
    float len = length(across);
    across = len > 1e-12 ? across / len : vec3(0.0, 1.0, 0.0);

    float u = clamp((uNow - recorded) * uInvLifetime, 0.0, 1.0);
    float width = iHead.w * Lookup(1, u).r;
    float worldPerPixel = uPixelScale.x + uPixelScale.y * viewPosition.z;
    float widthPx = width / worldPerPixel;
    float fade = 1.0;
    // Below a pixel or so the ribbon would shimmer: keep it that wide and dim it instead.
    if (widthPx < uMinWidthPx) {
        fade = max(widthPx, 0.0) / uMinWidthPx;
        width = uMinWidthPx * worldPerPixel;
    }
    float side = (gl_VertexID & 1) == 0 ? -1.0 : 1.0;
    viewPosition += across * (0.5 * width * side);
    gl_Position = uProjection * vec4(viewPosition, 1.0);
    vColor = iColor * Lookup(0, u);
    vColor.a *= fade;
    vUv = vec2(u, 0.5 + 0.5 * side);
    // The mipmap level the pixel footprint asks for, given here rather than found from
    // screen derivatives of every pixel.
    float acrossTexelsPerPx = uTextureHeight / max(width / worldPerPixel, 1e-6);
    vLod = log2(max(max(iAlongTexelsPerPx, acrossTexelsPerPx), 1.0));
}
)";

// Uploads texels points into the bound points texture from texel 0, row by row.
void UploadPoints(const glm::vec4* points, std::int64_t texels) {
    if (texels <= 0)
        return;
    // One call can only fill a rectangle, so 5000 points go up as two full rows and a last row of
    // 904.
    const auto fullRows = static_cast<GLsizei>(texels / kPointsWidth);
    const auto rest = static_cast<GLsizei>(texels % kPointsWidth);
    if (fullRows > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPointsWidth, fullRows, GL_RGBA, GL_FLOAT, points);
    if (rest > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, fullRows, rest, 1, GL_RGBA, GL_FLOAT,
                        points + static_cast<std::ptrdiff_t>(fullRows) * kPointsWidth);
}

} // namespace

struct TrailPass::Batch {
    gl::VertexArray vao;
    gl::Buffer instances;
    std::size_t instanceCapacity = 0;
    gl::Texture points;
    int pointRows = 0;
    std::vector<glm::vec4> cpuPoints; // every drawn trail's own points, newest first
    std::vector<glm::vec2> pixels;    // scratch: one trail's points on the screen
    std::vector<glm::vec4> recorded;  // scratch: the same trail's points as recorded
    gl::Texture lookup;
    bool lookupValid = false;
    Gradient lookupColor;
    std::vector<glm::vec2> lookupWidth;
    std::vector<Instance> unsorted;
    std::vector<Instance> cpu; // sorted by count, as uploaded
    std::vector<std::int32_t> histogram;
};

// True if the points strictly between from and to lie close enough to the chord for it to replace
// them.
bool TrailPass::Straight(const glm::vec2* px, int from, int to) {
    const glm::vec2 chord = px[to] - px[from];
    const float length2 = glm::dot(chord, chord);
    // A chord of zero length has no direction to measure from; written as a negation, the test
    // refuses NaN as well.
    if (!(length2 > 0.0f))
        return false;
    // Both sides of the comparison carry the squared chord length, which avoids a square root. For
    // a chord of (10, 0) the limit is 6.25: a point at (5, 0.2) gives 2 squared, 4, and passes,
    // while (5, 0.3) gives 9 and fails.
    const float limit2 = kStraightPx * kStraightPx * length2;
    for (int j = from + 1; j < to; ++j) {
        const glm::vec2 d = px[j] - px[from];
        const float cross = chord.x * d.y - chord.y * d.x; // distance times length
        const float along = glm::dot(d, chord);
        // The range test on along refuses points beyond either end, where the trail doubles back
        // on the chord's line without being on the chord.
        if (cross * cross > limit2 || along < 0.0f || along > length2)
            return false;
    }
    return true;
}

// A counting sort, linear in the number of trails, that fills b.cpu and returns the largest count.
int TrailPass::SortByCount(Batch& b) {
    int maxCount = 0;
    for (const Instance& i : b.unsorted)
        maxCount = std::max(maxCount, static_cast<int>(i.count));
    // Each count is tallied one slot higher than its value, so that the running sum turns slot c
    // into the index where the records with count c begin.
    b.histogram.assign(static_cast<std::size_t>(maxCount) + 2, 0);
    for (const Instance& i : b.unsorted)
        ++b.histogram[static_cast<std::size_t>(i.count) + 1];
    // For counts 3, 1, 3 the sums are 0, 0, 1, 1, 3: count 1 starts at index 0 and count 3 at
    // index 1.
    for (std::size_t c = 1; c < b.histogram.size(); ++c)
        b.histogram[c] += b.histogram[c - 1];
    b.cpu.resize(b.unsorted.size());
    for (const Instance& i : b.unsorted)
        b.cpu[static_cast<std::size_t>(b.histogram[static_cast<std::size_t>(i.count)]++)] = i;
    return maxCount;
}

// Aims the per-trail attributes at a later record so that a draw can begin partway through the
// buffer, since OpenGL ES 3.0 has no base instance. The vertex array and instance buffer must be
// bound: the pointers are stored in the one and refer to the other.
void TrailPass::PointInstancesAt(std::size_t offsetBytes) {
    const auto at = [offsetBytes](std::size_t member) {
        return reinterpret_cast<const void*>(offsetBytes + member);
    };
    constexpr auto stride = static_cast<GLsizei>(sizeof(Instance));
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, head)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, color)));
    // The integer form is needed because the shader declares an ivec2. It reads two integers
    // starting at first, so count has to follow directly in Instance.
    glVertexAttribIPointer(2, 2, GL_INT, stride, at(offsetof(Instance, first)));
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(Instance, alongTexelsPerPx)));
}

// The trail texture at the level the vertex stage picked.
constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
in float vLod;
out vec4 outColor;
void main() {
    outColor = vColor * textureLod(uTexture, vUv, vLod);
}
)";

TrailPass::TrailPass() : program_("trails", kVertexShader, kFragmentShader) {
    uToView_ = program_.Uniform("uToView");
    uProjection_ = program_.Uniform("uProjection");
    uSubdivisions_ = program_.Uniform("uSubdivisions");
    uNow_ = program_.Uniform("uNow");
    uInvLifetime_ = program_.Uniform("uInvLifetime");
    uPixelScale_ = program_.Uniform("uPixelScale");
    uMinWidthPx_ = program_.Uniform("uMinWidthPx");
    uPerspective_ = program_.Uniform("uPerspective");
    uTextureHeight_ = program_.Uniform("uTextureHeight");
    // One mipmap level per sample: the vertex stage already picked it, and a trail's soft
    // texture shows no step between levels.
    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // These units must match the glActiveTexture calls in Draw.
    program_.SetSampler("uTexture", 0);
    program_.SetSampler("uPoints", 1);
    program_.SetSampler("uLookup", 2);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
}

TrailPass::~TrailPass() {
    glDeleteSamplers(1, &sampler_);
}

bool TrailPass::Pack(Batch& b, const TrailView& v, const PackFrame& f, std::int64_t maxTexels,
                     PixelRect& drawn) {
    const TrailSettings& trails = *f.trails;
    const FrameView& view = *f.view;
    const float minSegment2 = f.minSegmentPx * f.minSegmentPx;
    for (int i = 0; i < v.trailCount; ++i) {
        const std::int32_t count = v.pointCount[i];
        if (count <= 0)
            continue;
        const RgbaF c =
            trails.colorOverLifetime.Evaluate(v.normalisedAge[i], RandomBlend(v.randomSeed[i])) *
            f.tint;
        const float width = trails.widthMultiplier * (trails.sizeAffectsWidth ? v.size[i] : 1.0f);
        // Additive: a transparent or zero-width trail adds nothing.
        if (!(c.a > 0.0f) || !(width > 0.0f))
            continue;
        const auto first = static_cast<std::int64_t>(b.cpuPoints.size());
        if (first + count > maxTexels)
            return false;
        const float radius = 0.5f * width * f.maxWidthOverTrail;

        // Only the trail's own recorded points go up, so no stale or empty storage slot is
        // ever drawn. Of those, a point is left out when it is closer than minSegmentPx to
        // the last one kept (no curve sample shorter than a pixel), or when the curve runs
        // straight through it: every point left out lies within kStraightPx of the chord
        // that replaces it, and no chord spans more than kLongestSegmentU of the trail, so
        // colour and width still follow the trail. The oldest point always stays: it is
        // where the trail ends.
        const glm::vec3& h = v.headPositions[i];
        b.pixels.resize(static_cast<std::size_t>(count) + 1);
        b.recorded.resize(static_cast<std::size_t>(count));
        glm::vec3 at = glm::vec3(f.toView * glm::vec4(h, 1.0f));
        bool thin = view.WorldPerPixel(at) > 0.0f;
        float lengthPx = 0.0f;
        view.Cover(drawn, at, radius);
        if (thin)
            b.pixels[0] = view.ToPixel(at);
        for (int k = 0; k < count && thin; ++k) {
            // Every recorded point of every trail passes here each frame: it is unpacked
            // from its ring once, kept for the thinning below, and only its camera depth
            // and clip position are worked out, each row written out.
            const glm::vec4 q = v.Point(i, k);
            b.recorded[static_cast<std::size_t>(k)] = q;
            const glm::mat4& m = f.toView;
            const glm::mat4& clip = f.toClip;
            const float z = m[0][2] * q.x + m[1][2] * q.y + m[2][2] * q.z + m[3][2];
            const float worldPerPixel = view.pixelScale.x + view.pixelScale.y * z;
            if (!(worldPerPixel > 0.0f)) {
                // At or behind the eye: no pixel distances to thin by.
                thin = false;
                break;
            }
            const float cx = clip[0][0] * q.x + clip[1][0] * q.y + clip[2][0] * q.z + clip[3][0];
            const float cy = clip[0][1] * q.x + clip[1][1] * q.y + clip[2][1] * q.z + clip[3][1];
            const float cw = clip[0][3] * q.x + clip[1][3] * q.y + clip[2][3] * q.z + clip[3][3];
            const glm::vec2 px((0.5f * (cx / cw) + 0.5f) * f.widthPx,
                               (0.5f * (cy / cw) + 0.5f) * f.heightPx);
            lengthPx += glm::length(px - b.pixels[static_cast<std::size_t>(k)]);
            b.pixels[static_cast<std::size_t>(k) + 1] = px;
            drawn.Add(px.x, px.y, std::max(radius / worldPerPixel, view.minLineWidthPx) + 2.0f);
        }
        std::int32_t kept = 0;
        if (!thin) {
            for (int k = 0; k < count; ++k) {
                const glm::vec4 p = v.Point(i, k);
                view.Cover(drawn, glm::vec3(f.toView * glm::vec4(glm::vec3(p), 1.0f)), radius);
                b.cpuPoints.push_back(p);
            }
            kept = count;
        } else {
            // Pixels index 0 for the particle, k + 1 for recorded point k.
            const glm::vec2* px = b.pixels.data();
            const glm::vec4* points = b.recorded.data();
            int last = 0;
            float lastTime = v.now;
            for (int k = 1; k <= count; ++k) {
                const glm::vec4 p = points[k - 1];
                const glm::vec2 d = px[k] - px[last];
                const bool tooClose = glm::dot(d, d) < minSegment2;
                if (k == count) {
                    if (tooClose && kept > 0)
                        b.cpuPoints.back() = p;
                    else {
                        b.cpuPoints.push_back(p);
                        ++kept;
                    }
                    break;
                }
                if (tooClose)
                    continue;
                const float nextTime = points[k].w;
                if ((lastTime - nextTime) * f.invLifetime <= kLongestSegmentU &&
                    Straight(px, last, k + 1))
                    continue;
                b.cpuPoints.push_back(p);
                ++kept;
                last = k;
                lastTime = p.w;
            }
        }
        // Texels of the trail texture per pixel along the trail, for its mipmap level.
        const float spanU = std::min((v.now - v.Point(i, count - 1).w) * f.invLifetime, 1.0f);
        const float along = thin ? f.textureWidth * spanU / std::max(lengthPx, 1.0f) : 0.0f;
        b.unsorted.push_back({{h.x, h.y, h.z},
                              width,
                              {c.r, c.g, c.b, c.a},
                              static_cast<std::int32_t>(first),
                              kept,
                              along});
    }
    return true;
}

// Rebuilds the colour and width table only when the curves differ from those it was made from. It
// binds the table only when it rebuilds, so the caller has to bind it afterwards.
void TrailPass::UpdateLookup(Batch& b, const TrailSettings& trails) {
    if (b.lookupValid && b.lookupColor == trails.colorOverTrail &&
        b.lookupWidth == trails.widthOverTrail.keys)
        return;
    b.lookupColor = trails.colorOverTrail;
    b.lookupWidth = trails.widthOverTrail.keys;
    b.lookupValid = true;
    std::array<float, kLookupSize * 2 * 4> texels{};
    for (int i = 0; i < kLookupSize; ++i) {
        // Dividing by 255 puts the first and last samples exactly on 0 and 1, as the shader's
        // Lookup assumes.
        const float t = static_cast<float>(i) / static_cast<float>(kLookupSize - 1);
        const RgbaF c = trails.colorOverTrail.Evaluate(t);
        float* color = &texels[static_cast<std::size_t>(i) * 4];
        color[0] = c.r;
        color[1] = c.g;
        color[2] = c.b;
        color[3] = c.a;
        texels[static_cast<std::size_t>(kLookupSize + i) * 4] = trails.widthOverTrail.Evaluate(t);
    }
    if (!b.lookup) {
        glBindTexture(GL_TEXTURE_2D, b.lookup.Create());
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kLookupSize, 2);
        // Plain OpenGL ES 3.0 cannot filter 32-bit float textures linearly, so sampling stays at
        // nearest and the shader blends neighbouring texels itself.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        glBindTexture(GL_TEXTURE_2D, b.lookup.id());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kLookupSize, 2, GL_RGBA, GL_FLOAT, texels.data());
}

void TrailPass::Draw(const ParticleSystem& system, const ParticleSystemRenderer& renderer,
                     const FrameView& view, TextureCache& textures, Log* log, int subdivisions,
                     PixelRect& drawn) {
    const TrailSettings& trails = system.trails;
    if (!trails.enabled)
        return;
    const TrailView live = system.trailView();
    const TrailView orphans = system.orphanTrailView();
    if (live.trailCount + orphans.trailCount == 0)
        return;

    if (used_ == static_cast<int>(batches_.size()))
        batches_.push_back(std::make_unique<Batch>());
    Batch& b = *batches_[static_cast<std::size_t>(used_++)];

    const int s = std::clamp(subdivisions, 1, 8);
    PackFrame frame;
    frame.trails = &trails;
    frame.view = &view;
    frame.toView = view.view * live.pointsToWorld;
    frame.toClip = view.projection * frame.toView;
    frame.widthPx = static_cast<float>(view.widthPx);
    frame.heightPx = static_cast<float>(view.heightPx);
    frame.tint = renderer.trailMaterial ? renderer.trailMaterial->color : RgbaF{1, 1, 1, 1};
    frame.maxWidthOverTrail = std::max(trails.widthOverTrail.MaxValue(), 0.0f);
    frame.minSegmentPx = kMinSamplePx * static_cast<float>(s);
    frame.invLifetime = live.lifetime > 0.0f ? 1.0f / live.lifetime : 0.0f;
    const TextureRef texture =
        renderer.trailMaterial ? renderer.trailMaterial->GetTexture("_MainTex") : nullptr;
    frame.textureWidth = texture && texture->width > 0 ? static_cast<float>(texture->width) : 1.0f;
    const float textureHeight =
        texture && texture->height > 0 ? static_cast<float>(texture->height) : 1.0f;
    b.unsorted.clear();
    b.cpuPoints.clear();
    const std::int64_t maxTexels =
        static_cast<std::int64_t>(kPointsWidth) * static_cast<std::int64_t>(maxTextureSize_);
    const bool fits =
        Pack(b, live, frame, maxTexels, drawn) && Pack(b, orphans, frame, maxTexels, drawn);
    if (!fits && log && !warnedTooMany_) {
        log->Warning("trails of " + system.sceneObject().name() + ": only " +
                     std::to_string(b.unsorted.size()) + " of " +
                     std::to_string(live.trailCount + orphans.trailCount) +
                     " fit in a texture; the rest are not drawn");
    }
    warnedTooMany_ = warnedTooMany_ || !fits;
    if (b.unsorted.empty())
        return;
    const int maxCount = SortByCount(b);

    // Points: grow the texture when needed (rare), then one upload.
    const auto totalTexels = static_cast<std::int64_t>(b.cpuPoints.size());
    const int rows = static_cast<int>((totalTexels + kPointsWidth - 1) / kPointsWidth);
    if (rows > b.pointRows) {
        b.pointRows = std::min(std::max(rows, b.pointRows + b.pointRows / 2), maxTextureSize_);
        glBindTexture(GL_TEXTURE_2D, b.points.Create());
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kPointsWidth, b.pointRows);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, b.points.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    UploadPoints(b.cpuPoints.data(), totalTexels);

    glActiveTexture(GL_TEXTURE2);
    UpdateLookup(b, trails);
    glBindTexture(GL_TEXTURE_2D, b.lookup.id());

    // Per-trail records: one upload into a buffer that grows when needed.
    gl::BindVertexArray(b.vao, b.instances, sizeof(Instance),
                        {{4, offsetof(Instance, head)},
                         {4, offsetof(Instance, color)},
                         {2, offsetof(Instance, first), GL_INT, gl::Attribute::Read::Integer},
                         {1, offsetof(Instance, alongTexelsPerPx)}},
                        gl::Step::PerInstance);
    gl::StreamArrayBuffer<Instance>(b.cpu, b.instanceCapacity,
                                    b.instanceCapacity + b.instanceCapacity / 2);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures.Get(texture, log));
    glBindSampler(0, sampler_);

    program_.Use();
    glUniformMatrix4fv(uToView_, 1, GL_FALSE, glm::value_ptr(frame.toView));
    glUniform1f(uTextureHeight_, textureHeight);
    glUniformMatrix4fv(uProjection_, 1, GL_FALSE, glm::value_ptr(view.projection));
    glUniform1i(uSubdivisions_, s);
    glUniform1f(uNow_, live.now);
    glUniform1f(uInvLifetime_, live.lifetime > 0.0f ? 1.0f / live.lifetime : 0.0f);
    glUniform2f(uPixelScale_, view.pixelScale.x, view.pixelScale.y);
    glUniform1f(uMinWidthPx_, view.minLineWidthPx);
    glUniform1i(uPerspective_, view.perspective ? 1 : 0);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Each trail draws about its own points, not as many as the longest: the records are
    // sorted by point count and drawn in a few groups, each as long as its longest trail
    // (the shader folds a shorter trail's extra vertices onto its tail).
    const int groupSpan = std::max(1, (maxCount + kCountGroups - 1) / kCountGroups);
    std::size_t begin = 0;
    std::int64_t unwaited = 0;
    while (begin < b.cpu.size()) {
        const std::int32_t limit = (b.cpu[begin].count + groupSpan - 1) / groupSpan * groupSpan;
        std::size_t end = begin;
        std::int32_t longest = 0;
        while (end < b.cpu.size() && b.cpu[end].count <= limit)
            longest = std::max(longest, b.cpu[end++].count);
        const std::int64_t perTrail = 2 * (static_cast<std::int64_t>(longest) * s + 1);
        const auto batch =
            static_cast<std::size_t>(std::max<std::int64_t>(1, kVerticesBetweenWaits / perTrail));
        for (std::size_t at = begin; at < end; at += batch) {
            const std::size_t n = std::min(batch, end - at);
            PointInstancesAt(at * sizeof(Instance));
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(perTrail),
                                  static_cast<GLsizei>(n));
            unwaited += perTrail * static_cast<std::int64_t>(n);
            if (unwaited >= kVerticesBetweenWaits) {
                glFinish();
                unwaited = 0;
            }
        }
        begin = end;
    }
    glBindSampler(0, 0);
    glBindVertexArray(0);
}

} // namespace wp
