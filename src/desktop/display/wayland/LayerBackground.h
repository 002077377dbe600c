// The wallpaper's surface on the compositor's background layer of one output: anchored to
// all four edges, exclusive zone -1 (under panels too), no keyboard focus, below every
// window, with an OpenGL ES 3.0 context drawing into it through a wl_egl_window. Follows
// the compositor's configures (sizes) and asks for a frame callback with every frame.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

struct wl_surface;
struct wl_callback;
struct wl_egl_window;
struct zwlr_layer_surface_v1;

namespace wp {

class WaylandConnection;
struct WaylandOutput;

// The layer the wallpaper lies on. A desktop that draws its own background in a window on
// the background layer (KDE Plasma's plasmashell) would cover it there: above that desktop,
// on the bottom layer, it is still below every window and panel.
enum class BackgroundLayer { Background, AboveDesktop };

class LayerBackground {
public:
    // output: the monitor to cover; nullptr lets the compositor choose. Waits for the first
    // configure and makes the GL context current. Throws std::runtime_error when the
    // compositor has no layer shell, closes the surface at once, or EGL cannot draw on it.
    LayerBackground(WaylandConnection& connection, const WaylandOutput* output,
                    BackgroundLayer layer = BackgroundLayer::Background);
    ~LayerBackground();
    LayerBackground(const LayerBackground&) = delete;
    LayerBackground& operator=(const LayerBackground&) = delete;

    wl_surface* surface() const { return surface_; }
    // Surface units (what pointer events use) and buffer pixels (what the renderer draws).
    glm::ivec2 surfaceSize() const { return surfaceSize_; }
    glm::ivec2 bufferSize() const { return surfaceSize_ * scale_; }
    int scale() const { return scale_; }
    // The compositor took the surface away (its output is gone): the wallpaper ends.
    bool closed() const { return closed_; }

    // True once after a configure or a new scale changed the buffer's size; the EGL window
    // has followed already.
    bool TakeResize();
    // The output's buffer scale changed (a monitor given another scale): the buffer follows,
    // so the wallpaper stays sharp. Below 1 counts as 1.
    void SetScale(int scale);
    // Makes this surface's GL context current (after another window drew).
    void MakeCurrent() const;
    // Asks for the next frame callback, then swaps, which commits the frame.
    void SwapWithFrameCallback();
    // True once after the compositor's frame callback for the last swap arrived.
    bool TakeFrameDone();

    // Called by the listeners.
    void Configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void Close() { closed_ = true; }
    void FrameDone(wl_callback* callback);

private:
    void SetOpaqueRegion();
    // Destroys what was made so far (also when the constructor fails).
    void Release();

    WaylandConnection& connection_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    wl_egl_window* eglWindow_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    void* eglDisplay_ = nullptr; // EGLDisplay
    void* eglContext_ = nullptr; // EGLContext
    void* eglSurface_ = nullptr; // EGLSurface
    glm::ivec2 surfaceSize_{0, 0};
    int scale_ = 1;
    bool configured_ = false;
    bool resized_ = false;
    bool frameDone_ = false;
    bool closed_ = false;
};

} // namespace wp
