// Draws an emitter's particles (when its renderer asks for them) as camera-facing
// textured quads, one instance per particle, additive.
#pragma once

#include "render/GlName.h"
#include "render/GlProgram.h"

#include <memory>
#include <optional>
#include <vector>

namespace wp {

class Log;
class ParticleSystem;
class ParticleSystemRenderer;
class TextureCache;
struct FrameView;
struct PixelRect;

class ParticlePass {
public:
    ParticlePass();
    ~ParticlePass();

    void BeginFrame() { used_ = 0; }
    // Draws and grows drawn by the particles' quads.
    void Draw(const ParticleSystem& system, const ParticleSystemRenderer& renderer,
              const FrameView& view, TextureCache& textures, Log* log, PixelRect& drawn);

private:
    struct Instance {
        float position[3]; // world
        float size;        // world units, the quad's side
        float color[4];
    };
    struct Batch {
        gl::VertexArray vao;
        gl::Buffer buffer;
        std::size_t capacity = 0;
        std::vector<Instance> cpu;
    };
    // Linked on the first draw: most emitters draw only their trails, and linking costs
    // time and memory on a CPU rasteriser.
    const gl::Program& program();

    std::optional<gl::Program> program_;
    GLint uView_ = -1, uProjection_ = -1;
    std::vector<std::unique_ptr<Batch>> batches_;
    int used_ = 0;
};

} // namespace wp
