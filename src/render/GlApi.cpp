/*
 * Looks a name up in the current context's indexed extension list, comparing whole names so that a
 * longer one never matches its prefix.
 */
#include "render/GlApi.h"

#include <cstring>

namespace wp::gl {

bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* offered =
            reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (offered && std::strcmp(offered, name) == 0)
            return true;
    }
    return false;
}

} // namespace wp::gl
