// A linked GLSL ES 3.00 program built from a vertex and a fragment source.
#pragma once

#include "render/GlApi.h"

#include <string>

namespace wp::gl {

// The vertex stage of every pass over a whole target: one triangle that covers the viewport,
// drawn with three vertices and no attributes, and vUv running 0..1 across the viewport.
// Passes that read vUv rather than gl_FragCoord share one triangle setup on Mesa's CPU
// rasteriser, which compiles each kind on a run's first frame.
inline constexpr const char* kFullScreenVertex = R"(#version 300 es
precision highp float;
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
    vUv = 0.5 * p + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The fragment stage of every pass that draws a texture tinted by a vertex colour: it reads
// vUv and vColor from the vertex stage and samples uTexture.
// Every fragment stage declares its samplers highp: the language's default for them, lowp,
// has Mesa's CPU rasteriser fetch texels as half floats and convert each one back, which costs
// about a fifth more a pixel and keeps its fast path for plain texture copies off.
inline constexpr const char* kTintedTextureFragment = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() {
    outColor = vColor * texture(uTexture, vUv);
}
)";

class Program {
public:
    // Compiles and links; a compile or link error is a std::runtime_error naming the
    // program and quoting the driver's log.
    Program(std::string name, const char* vertexSource, const char* fragmentSource);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    GLuint id() const { return id_; }
    void Use() const { glUseProgram(id_); }
    // The location of a uniform; -1 (ignored by glUniform*) when the compiler dropped it.
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    // Points the sampler uniform name at texture unit; leaves the program in use.
    void SetSampler(const char* name, GLint unit) const {
        Use();
        glUniform1i(Uniform(name), unit);
    }

private:
    std::string name_;
    GLuint id_ = 0;
};

} // namespace wp::gl
