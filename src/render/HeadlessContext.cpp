/*
 * Finds an OpenGL ES 3 context that needs no window by trying displays in turn until one passes
 * every step. Candidates lists the displays, and the constructor takes each through
 * initialisation, config, context, surface and version check. What fails adds a message to one
 * list, which becomes the exception if nothing works. The first success goes into the members,
 * which the other methods use. A context is current on one thread at a time, so a hand-over is
 * Release on the old thread, then MakeCurrent on the new one.
 */
#include "render/HeadlessContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace wp {

namespace {

// Gives the text for failure messages; a code outside the list comes out in hex, so 1 reads "EGL
// error 0x0001". eglGetError clears the error as it reads it, so it is asked once, right after the
// call that failed.
std::string EglErrorName(EGLint e) {
    switch (e) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(e));
        return text;
    }
    }
}

// A display still to be initialised, with the name it goes by in the failure messages and in
// description_.
struct Candidate {
    std::string name;
    EGLDisplay display = EGL_NO_DISPLAY;
};

// Displays to try, best first: Mesa's surfaceless platform, then each EGL device, then
// the default display (which needs a display server on most drivers).
std::vector<Candidate> Candidates(std::vector<std::string>& failures) {
    std::vector<Candidate> out;
    // Asked without a display, this lists what EGL itself offers rather than one driver. It is
    // null where EGL keeps no such list, and then only the default display below is tried.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto has = [&](const char* ext) {
        return clientExtensions && epoxy_extension_in_string(clientExtensions, ext);
    };
    const bool platformBase = has("EGL_EXT_platform_base");
    if (platformBase && has("EGL_MESA_platform_surfaceless")) {
        EGLDisplay d =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY)
            out.push_back({"EGL surfaceless", d});
        else
            failures.push_back("EGL surfaceless: no display (" + EglErrorName(eglGetError()) + ")");
    }
    if (platformBase && has("EGL_EXT_platform_device") && has("EGL_EXT_device_enumeration")) {
        EGLint count = 0;
        // With no room for results the call only counts the devices.
        if (eglQueryDevicesEXT(0, nullptr, &count) && count > 0) {
            std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
            // count becomes the number of handles written, and the loop goes by that rather than
            // by the vector's size.
            eglQueryDevicesEXT(count, devices.data(), &count);
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay d = eglGetPlatformDisplayEXT(
                    EGL_PLATFORM_DEVICE_EXT, devices[static_cast<std::size_t>(i)], nullptr);
                const std::string name = "EGL device " + std::to_string(i);
                if (d != EGL_NO_DISPLAY)
                    out.push_back({name, d});
                else
                    failures.push_back(name + ": no display (" + EglErrorName(eglGetError()) + ")");
            }
        } else {
            failures.push_back("EGL devices: none found");
        }
    }
    // Needs no extension, so it is tried whatever was offered above.
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY)
        out.push_back({"EGL default display", d});
    else
        failures.push_back("EGL default display: none (" + EglErrorName(eglGetError()) + ")");
    return out;
}

} // namespace

HeadlessContext::HeadlessContext() {
    // libepoxy asks whether a GLX context is current before it resolves each GL function,
    // and with no GLX library loaded it searches the library path for one every time: over
    // the few hundred functions of a render that is 15-20 ms. With libGL loaded the first
    // search finds it and the answer (no GLX context) costs nothing after.
    [[maybe_unused]] static void* const glx = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    // Comes before the first EGL call, which libepoxy could not resolve without the library.
    if (!epoxy_has_egl())
        throw std::runtime_error("no headless OpenGL ES context: the EGL library is missing");

    std::vector<std::string> failures;
    for (const Candidate& c : Candidates(failures)) {
        // Reads the EGL error itself, so it has to run before any clean-up call, whose own result
        // would replace that error.
        auto fail = [&](const std::string& step) {
            failures.push_back(c.name + ": " + step + " failed (" + EglErrorName(eglGetError()) +
                               ")");
        };
        EGLDisplay display = c.display;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            fail("eglInitialize");
            continue;
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            fail("eglBindAPI(OpenGL ES)");
            continue;
        }
        // Settles two things below: whether a context without a config may be tried, and whether a
        // pbuffer is needed.
        const bool surfaceless = epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context");
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES3_BIT,
                                           EGL_SURFACE_TYPE,
                                           EGL_PBUFFER_BIT,
                                           EGL_RED_SIZE,
                                           8,
                                           EGL_GREEN_SIZE,
                                           8,
                                           EGL_BLUE_SIZE,
                                           8,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configCount = 0;
        // eglChooseConfig also succeeds when nothing matches, with a count of 0, so both are
        // checked.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) ||
            configCount < 1) {
            // A pbuffer can't be made without a config, so doing without one is open only to a
            // surfaceless context.
            if (surfaceless && epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
                config = EGL_NO_CONFIG_KHR;
            } else {
                fail("eglChooseConfig(OpenGL ES 3, pbuffer)");
                continue;
            }
        }
        // The version is a minimum: the driver may return a later compatible one, such as 3.2.
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION,
                                            0, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT) {
            fail("eglCreateContext(OpenGL ES 3.0)");
            continue;
        }
        EGLSurface surface = EGL_NO_SURFACE;
        // Without the surfaceless extension a context can't be made current on its own, so it gets
        // a 16x16 surface.
        if (!surfaceless) {
            const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
            if (surface == EGL_NO_SURFACE) {
                fail("eglCreatePbufferSurface");
                eglDestroyContext(display, context);
                continue;
            }
        }
        if (!eglMakeCurrent(display, surface, surface, context)) {
            fail("eglMakeCurrent");
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(display, surface);
            eglDestroyContext(display, context);
            continue;
        }
        // epoxy_gl_version gives ten times the major version plus the minor, so 3.0 is 30 and 3.2
        // is 32. Both calls ask the current context, which is why they come after eglMakeCurrent.
        if (epoxy_is_desktop_gl() || epoxy_gl_version() < 30) {
            failures.push_back(c.name + ": the context is not OpenGL ES 3.0 or later (" +
                               reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ")");
            // Unbound first, because EGL puts off destroying a context or surface for as long as
            // it is current.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(display, surface);
            eglDestroyContext(display, context);
            continue;
        }
        // The members are set only once every check has passed. Until then each failing step frees
        // its own locals, since the destructor does not run when the constructor throws.
        display_ = display;
        context_ = context;
        surface_ = surface;
        description_ = c.name + ": " + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
                       ", " + reinterpret_cast<const char*>(glGetString(GL_VERSION));
        return;
    }
    std::string message = "no headless OpenGL ES 3.0 context";
    for (const std::string& f : failures)
        message += "; " + f;
    throw std::runtime_error(message);
}

// Clears the calling thread's current context before destroying this one. Handles to GL objects
// made in it must be gone by then, as their deletion needs the context current.
HeadlessContext::~HeadlessContext() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE)
        eglDestroySurface(display_, surface_);
    eglDestroyContext(display_, context_);
    // The display stays initialised: EGL displays are per process and not reference
    // counted, so terminating it would break another context on the same display.
}

void HeadlessContext::MakeCurrent() {
    if (!eglMakeCurrent(display_, surface_, surface_, context_))
        throw std::runtime_error("cannot make the headless OpenGL ES context current (" +
                                 EglErrorName(eglGetError()) + ")");
}

// Acts on the calling thread only, so it must be called on the thread that holds the context.
void HeadlessContext::Release() {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
        throw std::runtime_error("cannot release the headless OpenGL ES context (" +
                                 EglErrorName(eglGetError()) + ")");
}

} // namespace wp
