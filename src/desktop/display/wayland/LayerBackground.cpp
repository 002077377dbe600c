/*
 * Puts a background surface on a Wayland output through the layer shell and draws on it with
 * OpenGL ES through EGL. The constructor commits the bare surface, waits for the compositor's
 * first configure to learn the size, and only then builds the EGL window, surface and context.
 * Later events arrive through the listeners while the connection is dispatched and set flags,
 * which the loop collects with TakeResize and TakeFrameDone. Release undoes everything, for the
 * destructor and for a constructor that fails.
 */
#include "desktop/display/wayland/LayerBackground.h"

#include "desktop/display/wayland/WaylandConnection.h"

#include "desktop/display/wayland/LayerShellProtocol.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace wp {

namespace {

// How the compositor tells the surface apart from other clients' (e.g. in its rules).
constexpr const char* kLayerNamespace = "wallpaper";

// The listeners are registered with this as their data, so the object must stay at one address
// while its surface or a callback lives.
LayerBackground* Self(void* data) {
    return static_cast<LayerBackground*>(data);
}

// The entries follow the protocol's event order: configure, then closed.
const zwlr_layer_surface_v1_listener kLayerSurfaceListener = {
    [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
       std::uint32_t height) { Self(data)->Configure(serial, width, height); },
    [](void* data, zwlr_layer_surface_v1*) { Self(data)->Close(); },
};

const wl_callback_listener kFrameListener = {
    [](void* data, wl_callback* callback, std::uint32_t) { Self(data)->FrameDone(callback); },
};

// eglGetError returns the error of the last EGL call and resets it, so this has to run right after
// the failing step. A code of 0x3003 reads "(EGL error 0x3003)".
std::string EglError(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

} // namespace

LayerBackground::LayerBackground(WaylandConnection& connection, const WaylandOutput* output,
                                 BackgroundLayer layer)
    : connection_(connection) {
    // Both checks come before anything is created, so they can throw without calling Release.
    if (!connection.layerShell())
        throw std::runtime_error("the compositor offers no layer shell");
    if (!connection.compositor())
        throw std::runtime_error("the compositor offers no wl_compositor");
    if (output)
        scale_ = output->scale;

    surface_ = wl_compositor_create_surface(connection.compositor());
    // A null output leaves the choice of monitor to the compositor.
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(
        connection.layerShell(), surface_, output ? output->output : nullptr,
        layer == BackgroundLayer::AboveDesktop ? ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM
                                               : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
        kLayerNamespace);
    zwlr_layer_surface_v1_add_listener(layerSurface_, &kLayerSurfaceListener, this);
    // Size 0 on both axes with all four anchors: the compositor gives the whole output.
    zwlr_layer_surface_v1_set_size(layerSurface_, 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // -1: ignore panels' exclusive zones and lie under them too.
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layerSurface_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_surface_set_buffer_scale(surface_, scale_);
    // The layer shell wants a first commit without a buffer and answers it with a configure event;
    // attaching a buffer before that is a protocol error.
    wl_surface_commit(surface_);
    // Configure and Close run inside Roundtrip and end this wait.
    while (!configured_ && !closed_)
        connection.Roundtrip();
    if (closed_) {
        // The destructor does not run when the constructor throws, so the objects made so far are
        // released here.
        Release();
        throw std::runtime_error("the compositor closed the background surface at once");
    }
    // The first size is used directly below, so TakeResize reports only later changes.
    resized_ = false;

    auto* display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_KHR, connection.display(), nullptr);
    EGLint major = 0, minor = 0;
    // The message is built before fail is entered, so the EGL calls in Release cannot disturb the
    // error code it quotes.
    const auto fail = [this](const std::string& what) {
        Release();
        throw std::runtime_error("cannot draw on the Wayland background: " + what);
    };
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        fail(EglError("eglInitialize"));
    // Set only once EGL is initialised: Release takes a null eglDisplay_ to mean there is nothing
    // of EGL's to destroy.
    eglDisplay_ = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        fail(EglError("eglBindAPI"));
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_WINDOW_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        fail(EglError("eglChooseConfig(OpenGL ES 3, window)"));
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                        EGL_NONE};
    eglContext_ = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (eglContext_ == EGL_NO_CONTEXT)
        fail(EglError("eglCreateContext(OpenGL ES 3.0)"));
    const glm::ivec2 px = bufferSize();
    eglWindow_ = wl_egl_window_create(surface_, px.x, px.y);
    if (!eglWindow_)
        fail("wl_egl_window_create failed");
    // EGL draws into eglWindow_, which therefore has to outlive this surface.
    eglSurface_ = eglCreatePlatformWindowSurfaceEXT(display, config, eglWindow_, nullptr);
    if (eglSurface_ == EGL_NO_SURFACE)
        fail(EglError("eglCreateWindowSurface"));
    if (!eglMakeCurrent(display, eglSurface_, eglSurface_, eglContext_))
        fail(EglError("eglMakeCurrent"));
    // epoxy inspects the current context, so this check can only follow eglMakeCurrent.
    if (epoxy_is_desktop_gl() || epoxy_gl_version() < 30)
        fail("the context is not OpenGL ES 3.0 or later");
    // Frame callbacks pace the loop; a swap that waited for them itself would block forever
    // while the compositor hides the surface.
    eglSwapInterval(display, 0);
    SetOpaqueRegion();
}

LayerBackground::~LayerBackground() {
    Release();
}

// Copes with a half-built object: each handle is tested, then cleared, so a second call destroys
// nothing twice. Dependents go first: the EGL surface before its wl_egl_window, and the layer
// surface before the wl_surface whose role it is.
void LayerBackground::Release() {
    if (eglDisplay_) {
        // EGL puts off destroying a surface or context that is still current, so both are unbound
        // first.
        eglMakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (eglSurface_ && eglSurface_ != EGL_NO_SURFACE)
            eglDestroySurface(eglDisplay_, eglSurface_);
        if (eglContext_ && eglContext_ != EGL_NO_CONTEXT)
            eglDestroyContext(eglDisplay_, eglContext_);
        // The display stays initialised: it is per connection and process, not ours alone.
        eglDisplay_ = nullptr;
    }
    if (eglWindow_)
        wl_egl_window_destroy(eglWindow_);
    eglWindow_ = nullptr;
    // A callback still outstanding is destroyed, so its event can no longer reach this object.
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
    frameCallback_ = nullptr;
    if (layerSurface_)
        zwlr_layer_surface_v1_destroy(layerSurface_);
    layerSurface_ = nullptr;
    if (surface_)
        wl_surface_destroy(surface_);
    surface_ = nullptr;
    // Also on the way out of a broken connection: nothing to report from a destructor.
    wl_display_flush(connection_.display());
}

void LayerBackground::Configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    // Each configure is acknowledged, even one that changes nothing, before the next commit that
    // answers it.
    zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
    const glm::ivec2 size(static_cast<int>(width), static_cast<int>(height));
    // Set ahead of the size check, so that any configure ends the constructor's wait.
    configured_ = true;
    // A repeated size needs no new buffer, and an axis of 0 names no size to draw at; both keep
    // the previous one.
    if (size == surfaceSize_ || size.x <= 0 || size.y <= 0)
        return;
    surfaceSize_ = size;
    resized_ = true;
    // There is no EGL window during the first configure; the constructor then creates it from this
    // size and sets the opaque region itself.
    if (eglWindow_) {
        const glm::ivec2 px = bufferSize();
        wl_egl_window_resize(eglWindow_, px.x, px.y, 0, 0);
        SetOpaqueRegion();
    }
}

void LayerBackground::SetScale(int scale) {
    // Wayland rejects a buffer scale below 1 as a protocol error.
    scale = std::max(scale, 1);
    if (scale == scale_)
        return;
    scale_ = scale;
    // The scale and a buffer of the new size are committed together with the next frame.
    wl_surface_set_buffer_scale(surface_, scale_);
    // The opaque region stays as it is: it is measured in surface units, which the scale does not
    // change.
    if (eglWindow_) {
        const glm::ivec2 px = bufferSize();
        wl_egl_window_resize(eglWindow_, px.x, px.y, 0, 0);
    }
    resized_ = true;
}

void LayerBackground::SetOpaqueRegion() {
    // The compositor may skip drawing whatever lies below an opaque surface.
    wl_region* region = wl_compositor_create_region(connection_.compositor());
    // Surface units, not buffer pixels. The region takes effect with the next commit.
    wl_region_add(region, 0, 0, surfaceSize_.x, surfaceSize_.y);
    wl_surface_set_opaque_region(surface_, region);
    // Setting the region copied it, so it can go at once.
    wl_region_destroy(region);
}

// Reads and clears the flag, so several changes between two calls are reported as one.
bool LayerBackground::TakeResize() {
    const bool was = resized_;
    resized_ = false;
    return was;
}

// Needed before drawing whenever another context may have become current on this thread.
void LayerBackground::MakeCurrent() const {
    if (!eglMakeCurrent(eglDisplay_, eglSurface_, eglSurface_, eglContext_))
        throw std::runtime_error(EglError("eglMakeCurrent"));
}

void LayerBackground::SwapWithFrameCallback() {
    // At most one callback is kept: one still outstanding is dropped for the new frame's.
    if (frameCallback_)
        wl_callback_destroy(frameCallback_);
    // The request belongs to the next commit, which eglSwapBuffers makes, so it must come before
    // the swap; after it, the callback would wait for a later frame.
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &kFrameListener, this);
    // Forgets an earlier frame's callback, so that TakeFrameDone speaks of this frame only.
    frameDone_ = false;
    if (!eglSwapBuffers(eglDisplay_, eglSurface_))
        throw std::runtime_error(EglError("eglSwapBuffers"));
}

void LayerBackground::FrameDone(wl_callback* callback) {
    wl_callback_destroy(callback);
    // A callback fires once and has just been destroyed; clearing the field keeps the next swap or
    // Release from destroying it again.
    if (callback == frameCallback_)
        frameCallback_ = nullptr;
    frameDone_ = true;
}

// True once for each flag FrameDone set; a second call before the next callback returns false.
bool LayerBackground::TakeFrameDone() {
    const bool was = frameDone_;
    frameDone_ = false;
    return was;
}

} // namespace wp
