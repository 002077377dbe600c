// An OpenGL ES 3.0 context with no window and no display server (EGL surfaceless or device
// platform), for rendering frames to memory. GL calls go through libepoxy.
#pragma once

#include <string>

namespace wp {

class HeadlessContext {
public:
    // Creates the context and makes it current on this thread. Throws std::runtime_error
    // that names every way tried and the EGL error of each when none gives a context.
    HeadlessContext();
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    void MakeCurrent();
    // Leaves the context current on no thread, so that another thread can make it current.
    void Release();
    // Which way was taken and the GL renderer, e.g. "EGL surfaceless: llvmpipe ... OpenGL
    // ES 3.2 Mesa ...".
    const std::string& description() const { return description_; }

private:
    void* display_ = nullptr; // EGLDisplay
    void* context_ = nullptr; // EGLContext
    void* surface_ = nullptr; // EGLSurface, a small pbuffer when surfaceless is not offered
    std::string description_;
};

} // namespace wp
