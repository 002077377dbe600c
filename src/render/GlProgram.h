// A linked GLSL ES 3.00 program built from a vertex and a fragment source.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace wp::gl {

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

private:
    std::string name_;
    GLuint id_ = 0;
};

} // namespace wp::gl
