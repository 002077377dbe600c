/*
 * Draws particles by gathering the visible ones into instance data on the CPU, streaming that into
 * a GL buffer and issuing one instanced strip per system. Batches go to Draw calls in the order
 * they come, and BeginFrame must run before a frame's first Draw so that the same vertex arrays,
 * buffers and CPU storage are taken again. One program serves every batch.
 */
#include "render/ParticlePass.h"

#include "platform/engine/ParticleSystem.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "render/FrameView.h"
#include "render/GlVertexArray.h"
#include "render/TextureCache.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>

namespace wp {

namespace {

// The corners need no vertex buffer: gl_VertexID 0 to 3 gives (-1,-1), (1,-1), (-1,1), (1,1), the
// order a triangle strip wants. They are added after the view transform, which keeps the quad
// facing the camera, and v runs downwards, so the top corners get 0.
constexpr const char* kVertexShader = R"(#version 300 es
precision highp float;
layout(location = 0) in vec4 iParticle; // xyz world position, w size
layout(location = 1) in vec4 iColor;
uniform mat4 uView;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    vec3 center = (uView * vec4(iParticle.xyz, 1.0)).xyz;
    gl_Position = uProjection * vec4(center + vec3(corner * 0.5 * iParticle.w, 0.0), 1.0);
    vUv = vec2(0.5 + 0.5 * corner.x, 0.5 - 0.5 * corner.y);
    vColor = iColor;
}
)";

} // namespace

ParticlePass::ParticlePass() = default;

const gl::Program& ParticlePass::program() {
    if (!program_) {
        program_.emplace("particles", kVertexShader, gl::kTintedTextureFragment);
        uView_ = program_->Uniform("uView");
        uProjection_ = program_->Uniform("uProjection");
        program_->SetSampler("uTexture", 0);
    }
    return *program_;
}

ParticlePass::~ParticlePass() = default;

void ParticlePass::Draw(const ParticleSystem& system, const ParticleSystemRenderer& renderer,
                        const FrameView& view, TextureCache& textures, Log* log, PixelRect& drawn) {
    const ParticleView v = system.particleView();
    if (v.count <= 0)
        return;
    // The list grows only when a frame needs more batches than are held. A system whose particles
    // are all skipped below still uses up its batch until the next BeginFrame.
    if (used_ == static_cast<int>(batches_.size()))
        batches_.push_back(std::make_unique<Batch>());
    Batch& b = *batches_[static_cast<std::size_t>(used_++)];

    const RgbaF tint = renderer.material ? renderer.material->color : RgbaF{1, 1, 1, 1};
    b.cpu.clear();
    for (int i = 0; i < v.count; ++i) {
        const RgbaF c = v.color[i] * tint;
        // Under the blend below, zero alpha would add nothing. Written as negated comparisons, the
        // tests skip NaN too.
        if (!(c.a > 0.0f) || !(v.size[i] > 0.0f))
            continue;
        const glm::vec3& p = v.worldPositions[i];
        b.cpu.push_back({{p.x, p.y, p.z}, v.size[i], {c.r, c.g, c.b, c.a}});
        // Half the quad's diagonal.
        view.Cover(drawn, glm::vec3(view.view * glm::vec4(p, 1.0f)), 0.7072f * v.size[i]);
    }
    if (b.cpu.empty())
        return;

    // The first attribute reads four floats from position, so it runs on into size, which the
    // shader sees as iParticle.w; size must stay directly after position.
    gl::BindVertexArray(b.vao, b.buffer, sizeof(Instance),
                        {{4, offsetof(Instance, position)}, {4, offsetof(Instance, color)}},
                        gl::Step::PerInstance);
    gl::StreamArrayBuffer<Instance>(b.cpu, b.capacity, b.capacity + b.capacity / 2);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(
        GL_TEXTURE_2D,
        textures.Get(renderer.material ? renderer.material->GetTexture("_MainTex") : nullptr, log));
    // Must come before the uniform calls: the first program() fills in their locations, which are
    // -1 until then, and GL silently ignores a value set at -1.
    program().Use();
    glUniformMatrix4fv(uView_, 1, GL_FALSE, glm::value_ptr(view.view));
    glUniformMatrix4fv(uProjection_, 1, GL_FALSE, glm::value_ptr(view.projection));
    glEnable(GL_BLEND);
    // Each quad is added to what is there, scaled by its alpha, so the particles need no sorting
    // by depth.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(b.cpu.size()));
    glBindVertexArray(0);
}

} // namespace wp
