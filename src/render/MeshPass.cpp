/*
 * Draws lines and sprites as textured triangles gathered into one vertex buffer. After BeginFrame,
 * AddLine and AddSprite append camera-space vertices and return an item number, or -1 for nothing
 * to draw. One Upload then sends all the vertices, and Draw takes an item number and draws that
 * item's range with its texture and blend mode. Items added after Upload would have no data in the
 * buffer, and numbers hold only until the next BeginFrame.
 */
#include "render/MeshPass.h"

#include "platform/engine/LineRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SpriteRenderer.h"
#include "render/FrameView.h"
#include "render/GlVertexArray.h"
#include "render/TextureCache.h"

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>

namespace wp {

namespace {

constexpr const char* kVertexShader = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = uProjection * vec4(aPosition, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

// The sharpest corner a line turns before its mitre is cut: the offset grows at most 4x.
constexpr float kMinMitreCos = 0.25f;

} // namespace

// Needs a current context. The vertex array remembers the buffer's name, so Upload can give that
// buffer new storage without laying the attributes out again.
MeshPass::MeshPass() {
    gl::BindVertexArray(
        vao_, buffer_, sizeof(Vertex),
        {{3, offsetof(Vertex, position)}, {2, offsetof(Vertex, uv)}, {4, offsetof(Vertex, color)}});
    glBindVertexArray(0);
}

// Compiles at the first use, so a run that draws no item never pays for it. The sampler's unit is
// kept in the program and needs setting only once.
const gl::Program& MeshPass::program() {
    if (!program_) {
        program_.emplace("meshes", kVertexShader, gl::kTintedTextureFragment);
        uProjection_ = program_->Uniform("uProjection");
        program_->SetSampler("uTexture", 0);
    }
    return *program_;
}

void MeshPass::BeginFrame() {
    vertices_.clear();
    items_.clear();
}

int MeshPass::AddLine(const LineRenderer& line, const FrameView& view, TextureCache& textures,
                      Log* log) {
    const int n = line.positionCount();
    if (n < 2)
        return -1;
    const bool loop = line.loop && n >= 3;
    // For a loop of 3 points m is 4, giving 3 segments, the last of them leading back to the
    // start.
    const int m = loop ? n + 1 : n; // strip points; a loop ends where it started
    // Done on the CPU so that items with different transforms can share one buffer; the shader
    // only projects.
    const glm::mat4 toView =
        line.useWorldSpace ? view.view : view.view * line.sceneObject().localToWorld();

    points_.resize(static_cast<std::size_t>(m));
    for (int i = 0; i < n; ++i)
        points_[static_cast<std::size_t>(i)] =
            glm::vec3(toView * glm::vec4(line.positions()[static_cast<std::size_t>(i)], 1.0f));
    if (loop)
        points_[static_cast<std::size_t>(n)] = points_[0];

    // Segment directions and the distance along the line (width and colour follow it).
    directions_.resize(static_cast<std::size_t>(m - 1));
    along_.resize(static_cast<std::size_t>(m));
    along_[0] = 0.0f;
    int lastValid = -1;
    for (int s = 0; s + 1 < m; ++s) {
        const glm::vec3 d =
            points_[static_cast<std::size_t>(s + 1)] - points_[static_cast<std::size_t>(s)];
        const float len = glm::length(d);
        along_[static_cast<std::size_t>(s + 1)] = along_[static_cast<std::size_t>(s)] + len;
        // Too short to normalise reliably; zero marks the segment for the two passes below.
        directions_[static_cast<std::size_t>(s)] = len > 1e-7f ? d / len : glm::vec3(0.0f);
        if (len > 1e-7f)
            lastValid = s;
    }
    if (lastValid < 0)
        return -1;
    // A zero-length segment takes its neighbour's direction.
    for (int s = m - 2; s >= 0; --s) {
        // Going backwards lets a whole run of marked segments take the direction after it:
        // 0,A,0,B,0 becomes A,A,B,B,0.
        if (directions_[static_cast<std::size_t>(s)] == glm::vec3(0.0f) && s + 1 < m - 1)
            directions_[static_cast<std::size_t>(s)] = directions_[static_cast<std::size_t>(s + 1)];
    }
    // Only marked segments at the end are left, and these take the direction before them:
    // A,A,B,B,0 becomes A,A,B,B,B.
    for (int s = 0; s < m - 1; ++s) {
        if (directions_[static_cast<std::size_t>(s)] == glm::vec3(0.0f))
            directions_[static_cast<std::size_t>(s)] =
                s > 0 ? directions_[static_cast<std::size_t>(s - 1)]
                      : directions_[static_cast<std::size_t>(lastValid)];
    }
    const float total = along_[static_cast<std::size_t>(m - 1)];

    Item item;
    item.first = static_cast<GLint>(vertices_.size());
    item.texture = textures.Get(line.material.GetTexture("_MainTex"), log);
    item.additive = false;
    const RgbaF tint = line.material.color;

    // Works out the two border points at strip point k, with the colour and the fraction t of the
    // length reached there.
    auto edge = [&](int k, glm::vec3& left, glm::vec3& right, float& t, RgbaF& color) {
        const glm::vec3 p = points_[static_cast<std::size_t>(k)];
        const glm::vec3 toEye = view.ToEye(p);
        // Perpendicular to both the segment and the way to the eye, so the ribbon faces the
        // camera. A segment pointing straight at the eye has no such direction and gets a fixed
        // one.
        auto normalOf = [&](const glm::vec3& d) {
            const glm::vec3 c = glm::cross(d, toEye);
            const float len = glm::length(c);
            return len > 1e-9f ? c / len : glm::vec3(0.0f, 1.0f, 0.0f);
        };
        const bool hasPrev = k > 0 || loop;
        const bool hasNext = k < m - 1 || loop;
        // In a loop the first point's previous segment is the closing one, and the last point's
        // next segment is the first. Both ends so get the same mitre and meet without a gap.
        const int prev = k > 0 ? k - 1 : m - 2;
        const int next = k < m - 1 ? k : 0;
        glm::vec3 offset;
        float scale = 1.0f;
        if (hasPrev && hasNext) {
            const glm::vec3 a = normalOf(directions_[static_cast<std::size_t>(prev)]);
            const glm::vec3 b = normalOf(directions_[static_cast<std::size_t>(next)]);
            const glm::vec3 sum = a + b;
            const float len = glm::length(sum);
            // When the line doubles back the two normals cancel out, and the next segment's own
            // normal is used.
            offset = len > 1e-6f ? sum / len : b;
            // Keeps the width even on both sides of the corner: a 90 degree turn has a cosine of
            // 0.707 between offset and normal, so the offset grows 1.41 times.
            scale = 1.0f / std::max(glm::dot(offset, b), kMinMitreCos);
        } else {
            offset = normalOf(directions_[static_cast<std::size_t>(hasNext ? next : prev)]);
        }
        t = total > 0.0f ? along_[static_cast<std::size_t>(k)] / total : 0.0f;
        float width = line.startWidth + (line.endWidth - line.startWidth) * t;
        color = Lerp(line.startColor, line.endColor, t) * tint;
        const float worldPerPixel = view.pixelScale.x + view.pixelScale.y * p.z;
        const float widthPx = width / worldPerPixel;
        // A line thinner than the minimum is drawn at the minimum and faded instead: 0.25 pixels
        // with a minimum of 1 becomes 1 pixel wide at a quarter of the alpha.
        if (widthPx < view.minLineWidthPx) {
            color.a *= std::max(widthPx, 0.0f) / view.minLineWidthPx;
            width = view.minLineWidthPx * worldPerPixel;
        }
        const glm::vec3 o = offset * (0.5f * width * scale);
        left = p - o;
        right = p + o;
    };
    auto vertex = [&](const glm::vec3& p, float u, float v, const RgbaF& c) {
        vertices_.push_back({{p.x, p.y, p.z}, {u, v}, {c.r, c.g, c.b, c.a}});
    };

    glm::vec3 l0, r0, l1, r1;
    float t0, t1;
    RgbaF c0, c1;
    edge(0, l0, r0, t0, c0);
    for (int k = 1; k < m; ++k) {
        edge(k, l1, r1, t1, c1);
        // Two triangles for each segment, sharing the edge from r0 to l1. u runs along the line
        // and v across it.
        vertex(l0, t0, 0, c0);
        vertex(r0, t0, 1, c0);
        vertex(l1, t1, 0, c1);
        vertex(r0, t0, 1, c0);
        vertex(r1, t1, 1, c1);
        vertex(l1, t1, 0, c1);
        l0 = l1;
        r0 = r1;
        t0 = t1;
        c0 = c1;
    }
    item.count = static_cast<GLsizei>(vertices_.size()) - item.first;
    items_.push_back(item);
    return static_cast<int>(items_.size()) - 1;
}

int MeshPass::AddSprite(const SpriteRenderer& sprite, const FrameView& view, TextureCache& textures,
                        Log* log) {
    // The quad lies in the object's own xy plane, so unlike a line it turns with the object and is
    // not made to face the camera.
    const glm::mat4 toView = view.view * sprite.sceneObject().localToWorld();
    const float hx = 0.5f * sprite.size.x, hy = 0.5f * sprite.size.y;
    auto corner = [&](float x, float y) { return glm::vec3(toView * glm::vec4(x, y, 0.0f, 1.0f)); };
    const glm::vec3 topLeft = corner(-hx, hy), topRight = corner(hx, hy);
    const glm::vec3 bottomLeft = corner(-hx, -hy), bottomRight = corner(hx, -hy);
    const RgbaF& c = sprite.color;
    // Both blend modes scale the sprite by its alpha: a transparent one adds nothing.
    if (!(c.a > 0.0f))
        return -1;

    Item item;
    item.first = static_cast<GLint>(vertices_.size());
    item.count = 6;
    item.texture = textures.Get(sprite.texture, log);
    item.additive = sprite.additive;
    // Texture rows run top to bottom, so the top edge samples v = 0.
    auto vertex = [&](const glm::vec3& p, float u, float v) {
        vertices_.push_back({{p.x, p.y, p.z}, {u, v}, {c.r, c.g, c.b, c.a}});
    };
    vertex(bottomLeft, 0, 1);
    vertex(bottomRight, 1, 1);
    vertex(topLeft, 0, 0);
    vertex(bottomRight, 1, 1);
    vertex(topRight, 1, 0);
    vertex(topLeft, 0, 0);
    items_.push_back(item);
    return static_cast<int>(items_.size()) - 1;
}

void MeshPass::Upload(const FrameView& view, PixelRect& drawn) {
    if (vertices_.empty())
        return;
    // The corners are enough, with no radius, because width and mitres are already in the
    // vertices.
    for (const Vertex& v : vertices_)
        view.Cover(drawn, {v.position[0], v.position[1], v.position[2]}, 0.0f);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.id());
    // Growing to at least double keeps reallocations rare: from 100 vertices, 120 make room for
    // 200, while 500 make room for 500.
    gl::StreamArrayBuffer<Vertex>(vertices_, bufferCapacity_, bufferCapacity_ * 2);
}

// Takes the -1 of a skipped line or sprite and draws nothing, so callers can pass on what the Add
// methods returned.
void MeshPass::Draw(int item, const FrameView& view) {
    if (item < 0 || item >= static_cast<int>(items_.size()))
        return;
    const Item& it = items_[static_cast<std::size_t>(item)];
    program().Use();
    glUniformMatrix4fv(uProjection_, 1, GL_FALSE, glm::value_ptr(view.projection));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, it.texture);
    glEnable(GL_BLEND);
    // Additive items brighten what is behind them, the others cover it by their alpha. Blending
    // stays enabled afterwards.
    if (it.additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vao_.id());
    glDrawArrays(GL_TRIANGLES, it.first, it.count);
    glBindVertexArray(0);
}

} // namespace wp
