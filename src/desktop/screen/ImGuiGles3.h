// Draws Dear ImGui's draw lists with OpenGL ES 3.0 through libepoxy: one shader, one
// vertex and index buffer, the font atlas texture and scissor rectangles. The prebuilt
// OpenGL backend targets desktop GL with its own loader, so the window has its own.
// Needs a current GL ES 3.0 context for its whole life.
#pragma once

#include "render/GlName.h"
#include "render/GlProgram.h"

struct ImDrawData;

namespace wp {

class ImGuiGles3 {
public:
    // Uploads the current ImGui context's font atlas and makes its texture id ours.
    ImGuiGles3();
    ~ImGuiGles3();
    ImGuiGles3(const ImGuiGles3&) = delete;
    ImGuiGles3& operator=(const ImGuiGles3&) = delete;

    // Draws into the bound framebuffer; GL state it touches is restored afterwards.
    void Render(const ImDrawData& data);

private:
    gl::Program program_;
    GLint uProjection_ = -1;
    gl::VertexArray vao_;
    gl::Buffer vertices_;
    gl::Buffer indices_;
    gl::Texture font_;
};

} // namespace wp
