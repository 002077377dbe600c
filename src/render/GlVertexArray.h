// Vertex arrays over one buffer of structs, and that buffer refilled as a frame needs: the
// set-up every pass that streams vertices or instances does alike. Needs a current context.
#pragma once

#include "render/GlApi.h"
#include "render/GlName.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace wp::gl {

// One member of the struct the buffer holds; the n-th attribute of a layout is location n.
struct Attribute {
    enum class Read { Float, Normalized, Integer }; // how the shader sees the numbers

    GLint components;   // 1..4
    std::size_t offset; // of the member in the struct, bytes (offsetof)
    GLenum type = GL_FLOAT;
    Read read = Read::Float;
};

enum class Step { PerVertex, PerInstance };

// Binds vao and buffer; the first time (vao empty) makes both and lays the attributes out
// over elements of stride bytes. Both stay bound.
void BindVertexArray(VertexArray& vao, Buffer& buffer, GLsizei stride,
                     std::initializer_list<Attribute> attributes, Step step = Step::PerVertex);

// Copies data into the bound GL_ARRAY_BUFFER, whose storage holds capacity elements. Only when
// data outgrows it is the storage made anew, at grownCapacity elements or data's size if
// larger, so a frame in steady state allocates nothing.
template <class T>
void StreamArrayBuffer(std::span<const T> data, std::size_t& capacity, std::size_t grownCapacity) {
    if (data.size() > capacity) {
        capacity = std::max(data.size(), grownCapacity);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * sizeof(T)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(data.size_bytes()), data.data());
}

} // namespace wp::gl
