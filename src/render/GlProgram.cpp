/*
 * Compiles a vertex and a fragment source and links them into one program, or throws with the
 * driver's log. Compile handles one stage, and InfoLog reads the log of either a shader or a
 * program. A constructor that throws never reaches the destructor, so each failure path deletes
 * its GL objects itself.
 */
#include "render/GlProgram.h"

#include <stdexcept>
#include <vector>

namespace wp::gl {

namespace {

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating null; one zeroed character at least makes an
    // absent log an empty string.
    std::vector<char> text(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

GLuint Compile(const std::string& name, GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader, so it is copied before the shader is deleted.
        const std::string log = InfoLog(shader, false);
        glDeleteShader(shader);
        throw std::runtime_error("shader program " + name + ": the " +
                                 (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                 " shader does not compile: " + log);
    }
    return shader;
}

} // namespace

Program::Program(std::string name, const char* vertexSource, const char* fragmentSource)
    : name_(std::move(name)) {
    const GLuint vs = Compile(name_, GL_VERTEX_SHADER, vertexSource);
    GLuint fs = 0;
    try {
        fs = Compile(name_, GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        // The vertex shader is a bare name with no owner, so it would leak if the fragment stage
        // threw.
        glDeleteShader(vs);
        throw;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    // Attached shaders are only marked here and go when the program does, which covers a failed
    // link too.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = InfoLog(id_, true);
        glDeleteProgram(id_);
        id_ = 0;
        throw std::runtime_error("shader program " + name_ + " does not link: " + log);
    }
}

Program::~Program() {
    if (id_ != 0)
        glDeleteProgram(id_);
}

} // namespace wp::gl
