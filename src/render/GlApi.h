// The OpenGL ES 3 API the renderer draws with: libepoxy's loader on the desktop, the WebGL 2
// bindings in a browser. Include this, never a GL header directly.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
// The extensions' names (GL_BGRA_EXT), after the types they use.
#include <GLES3/gl2ext.h>
#else
#include <epoxy/gl.h>
#endif

namespace wp::gl {

// Whether the current context offers the named extension ("GL_EXT_..."), from its own list.
bool HasExtension(const char* name);

} // namespace wp::gl
