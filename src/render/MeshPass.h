// Line renderers and sprites: a few small meshes built on the CPU in camera space each
// frame, uploaded together once and drawn one item at a time in the scene's order.
#pragma once

#include "render/GlName.h"
#include "render/GlProgram.h"

#include <glm/vec3.hpp>

#include <optional>
#include <vector>

namespace wp {

class LineRenderer;
class Log;
class SpriteRenderer;
class TextureCache;
struct FrameView;
struct PixelRect;

class MeshPass {
public:
    MeshPass();

    void BeginFrame();
    // Adds the camera-facing strip of a line renderer; returns its item, or -1 when it
    // draws nothing (fewer than two positions, no length).
    int AddLine(const LineRenderer& line, const FrameView& view, TextureCache& textures, Log* log);
    // Adds a sprite's quad; returns its item, or -1 when it draws nothing (transparent).
    int AddSprite(const SpriteRenderer& sprite, const FrameView& view, TextureCache& textures,
                  Log* log);
    // Sends the frame's vertices to the GPU, once, before the first Draw, and grows drawn
    // by them.
    void Upload(const FrameView& view, PixelRect& drawn);
    void Draw(int item, const FrameView& view);

private:
    struct Vertex {
        float position[3]; // camera space
        float uv[2];
        float color[4];
    };
    struct Item {
        GLint first = 0;
        GLsizei count = 0;
        GLuint texture = 0;
        bool additive = false;
    };

    // Linked on the first draw: most scenes have no lines or visible sprites, and linking
    // costs time and memory on a CPU rasteriser.
    const gl::Program& program();

    std::optional<gl::Program> program_;
    GLint uProjection_ = -1;
    gl::VertexArray vao_;
    gl::Buffer buffer_;
    std::size_t bufferCapacity_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<Item> items_;
    // Scratch for lines, kept between frames.
    std::vector<glm::vec3> points_, directions_;
    std::vector<float> along_;
};

} // namespace wp
