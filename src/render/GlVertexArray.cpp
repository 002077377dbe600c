/*
 * Creates a vertex array with its buffer on the first call and only rebinds the pair on later
 * ones.
 */
#include "render/GlVertexArray.h"

namespace wp::gl {

void BindVertexArray(VertexArray& vao, Buffer& buffer, GLsizei stride,
                     std::initializer_list<Attribute> attributes, Step step) {
    // The array remembers its layout but not the GL_ARRAY_BUFFER binding, so the buffer is bound
    // separately; stride and attributes are ignored here.
    if (vao) {
        glBindVertexArray(vao.id());
        glBindBuffer(GL_ARRAY_BUFFER, buffer.id());
        return;
    }
    glBindVertexArray(vao.Create());
    // Each attribute pointer captures the buffer bound at that moment, so this must precede the
    // loop.
    glBindBuffer(GL_ARRAY_BUFFER, buffer.Create());
    GLuint location = 0;
    for (const Attribute& a : attributes) {
        const auto* offset = reinterpret_cast<const void*>(a.offset);
        glEnableVertexAttribArray(location);
        if (a.read == Attribute::Read::Integer)
            glVertexAttribIPointer(location, a.components, a.type, stride, offset);
        else
            glVertexAttribPointer(location, a.components, a.type,
                                  a.read == Attribute::Read::Normalized ? GL_TRUE : GL_FALSE,
                                  stride, offset);
        if (step == Step::PerInstance)
            glVertexAttribDivisor(location, 1);
        ++location;
    }
}

} // namespace wp::gl
