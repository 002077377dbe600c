// The immediate-mode labels: text in Dear ImGui's built-in pixel font, baked once at a few
// whole multiples of its design size and drawn over the finished frame in pixels.
#pragma once

#include "platform/engine/Gui.h"
#include "render/GlName.h"
#include "render/GlProgram.h"

#include <memory>
#include <span>
#include <vector>

struct ImFontAtlas;
struct ImFont;

namespace wp {

class TextPass {
public:
    TextPass();
    ~TextPass();

    // Draws the labels into the bound framebuffer of widthPx x heightPx.
    void Draw(std::span<const LabelRequest> labels, int widthPx, int heightPx);

    // Text width and line height in pixels at a font size, as Draw lays it out.
    float MeasureWidth(std::string_view text, int fontSize) const;

private:
    struct Vertex {
        float position[2]; // pixels, origin top left
        float uv[2];
        float color[4];
    };
    const ImFont* FontFor(int fontSize, float& scale) const;
    void AddLabel(const LabelRequest& label);

    std::unique_ptr<ImFontAtlas> atlas_;
    std::vector<ImFont*> fonts_; // the design size times 1, 2, 3, 4
    gl::Texture texture_;
    gl::Program program_;
    GLint uSize_;
    gl::VertexArray vao_;
    gl::Buffer buffer_;
    std::size_t bufferCapacity_ = 0;
    std::vector<Vertex> vertices_;
};

} // namespace wp
