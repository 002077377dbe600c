/*
 * Draws Dear ImGui's draw data with OpenGL ES 3. The constructor builds the shader, vertex layout
 * and font texture once, and needs both a current GL context and an ImGui context. Render saves
 * the GL state it will change, uploads each draw list into the same two buffers, issues its
 * commands under their clip rectangles, and puts the state back. Texture ids travel through ImGui
 * as pointer-sized values that hold GL texture names.
 */
#include "desktop/screen/ImGuiGles3.h"

#include "render/GlTexture.h"
#include "render/GlVertexArray.h"

#include <imgui.h>

#include <cstddef>

namespace wp {

namespace {

// The #version directive has to open the source, so nothing, not even a line break, may come
// before it. The locations 0, 1 and 2 match the order of the attributes given in the constructor.
constexpr const char* kVertexShader = R"(#version 300 es
uniform mat4 uProjection;
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// The GL state Render changes, to put back for the scene renderer.
struct SavedState {
    GLint program, vertexArray, arrayBuffer, texture, activeTexture;
    GLint viewport[4], scissorBox[4];
    GLint blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha, blendEqRgb, blendEqAlpha;
    GLboolean blend, cull, depth, scissor, stencil;

    // The active unit is read before switching to unit 0, whose 2D binding is the one Render
    // replaces. Unit 0 stays active afterwards.
    SavedState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqAlpha);
        blend = glIsEnabled(GL_BLEND);
        cull = glIsEnabled(GL_CULL_FACE);
        depth = glIsEnabled(GL_DEPTH_TEST);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
    }
    static void Enable(GLenum cap, GLboolean on) {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    // Not done by a destructor, so every way out of Render after saving has to come through here.
    // The index buffer binding needs no field of its own, as it belongs to the vertex array.
    void Restore() const {
        glUseProgram(static_cast<GLuint>(program));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        // Must come before the active unit is put back: the saved texture was read from unit 0 and
        // has to return there.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        glBlendEquationSeparate(static_cast<GLenum>(blendEqRgb), static_cast<GLenum>(blendEqAlpha));
        glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb), static_cast<GLenum>(blendDstRgb),
                            static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
        Enable(GL_BLEND, blend);
        Enable(GL_CULL_FACE, cull);
        Enable(GL_DEPTH_TEST, depth);
        Enable(GL_SCISSOR_TEST, scissor);
        Enable(GL_STENCIL_TEST, stencil);
    }
};

} // namespace

ImGuiGles3::ImGuiGles3()
    : program_("ImGui", kVertexShader, gl::kTintedTextureFragment),
      uProjection_(program_.Uniform("uProjection")) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "wallpaper_gles3";

    program_.SetSampler("uTexture", 0);
    // Matches ImDrawVert: two floats of position, two of texture coordinates, and a colour of four
    // bytes, normalized so that 255 reads as 1.0 in the shader.
    gl::BindVertexArray(
        vao_, vertices_, sizeof(ImDrawVert),
        {{2, offsetof(ImDrawVert, pos)},
         {2, offsetof(ImDrawVert, uv)},
         {4, offsetof(ImDrawVert, col), GL_UNSIGNED_BYTE, gl::Attribute::Read::Normalized}});
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.Create()); // recorded in the vertex array
    // Unbound so that an index buffer bound later by other code does not end up in vao_.
    glBindVertexArray(0);

    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Builds the atlas if that has not been done, so fonts must be added before this object is
    // made. The pixels stay the atlas's property.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    font_ = gl::CreateRgbaTexture(width, height, pixels);
    // The GL name is widened to a pointer-sized integer and stored as the id; Render reverses the
    // casts when it binds.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_.id())));
}

ImGuiGles3::~ImGuiGles3() {
    // The context may already be gone, and GetIO needs one. Otherwise the id is cleared, so the
    // atlas does not go on naming this object's texture.
    if (ImGui::GetCurrentContext())
        ImGui::GetIO().Fonts->SetTexID(nullptr);
}

void ImGuiGles3::Render(const ImDrawData& data) {
    const float scaleX = data.FramebufferScale.x, scaleY = data.FramebufferScale.y;
    // A display of 800 x 600 at scale 2 gives a framebuffer of 1600 x 1200. A minimised window
    // gives 0 and returns before any GL state is touched.
    const int fbWidth = static_cast<int>(data.DisplaySize.x * scaleX);
    const int fbHeight = static_cast<int>(data.DisplaySize.y * scaleY);
    if (fbWidth <= 0 || fbHeight <= 0 || data.CmdListsCount == 0)
        return;

    const SavedState saved;
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own source factor of one, so drawing over an opaque target keeps it opaque:
    // 0.5 over 1.0 gives 0.5 + 1.0 * 0.5 = 1.0. With GL_SRC_ALPHA there it would drop to 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fbWidth, fbHeight);

    // Display pixels, origin top left, to clip space.
    const float l = data.DisplayPos.x, r = data.DisplayPos.x + data.DisplaySize.x;
    const float t = data.DisplayPos.y, b = data.DisplayPos.y + data.DisplaySize.y;
    // Column by column, as GL reads it. For an 800 x 600 display at the origin, x runs from -1 at
    // 0 to 1 at 800. y is flipped: 0 gives 1, the top, and 600 gives -600 / 300 + 1 = -1.
    const float projection[16] = {
        2.0f / (r - l),
        0.0f,
        0.0f,
        0.0f, //
        0.0f,
        2.0f / (t - b),
        0.0f,
        0.0f, //
        0.0f,
        0.0f,
        -1.0f,
        0.0f, //
        (r + l) / (l - r),
        (t + b) / (b - t),
        0.0f,
        1.0f,
    };
    program_.Use();
    glUniformMatrix4fv(uProjection_, 1, GL_FALSE, projection);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_.id());
    // The vertex array does not record this binding, and the uploads below go to whatever buffer
    // is bound.
    glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());

    // ImGui can be built with 16-bit or 32-bit indices; the type follows the build.
    constexpr GLenum kIndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        // Each list replaces the contents of both buffers, as its indices count from its own first
        // vertex. Commands carry no further vertex offset, because the constructor does not
        // announce ImGuiBackendFlags_RendererHasVtxOffset.
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value, not a function, so calling it
                // would crash.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            // The clip rectangle in framebuffer pixels; GL's scissor counts from the bottom.
            const float x0 = (cmd.ClipRect.x - l) * scaleX, y0 = (cmd.ClipRect.y - t) * scaleY;
            const float x1 = (cmd.ClipRect.z - l) * scaleX, y1 = (cmd.ClipRect.w - t) * scaleY;
            // An empty or inverted rectangle shows nothing, and glScissor rejects negative sizes.
            if (x1 <= x0 || y1 <= y0)
                continue;
            // At scale 2 and a framebuffer height of 1200, a clip from y 10 to 60 becomes 20 to
            // 120, so the scissor starts at 1200 - 120 = 1080 and is 100 high.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(fbHeight) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D,
                          static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())));
            // IdxOffset counts indices while GL wants bytes into the bound index buffer: offset 6
            // with 16-bit indices is byte 12.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), kIndexType,
                           reinterpret_cast<const void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
        }
    }
    saved.Restore();
}

} // namespace wp
