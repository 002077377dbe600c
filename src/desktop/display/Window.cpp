/*
 * Creates one hidden SDL window, gives it its role, attaches an OpenGL ES context and only then
 * shows it. The constructor settles the role first, because the window's flags, title, size and
 * X11 hints depend on it. On X11 it also subscribes to the events that HandleVisibilityEvent later
 * sorts into visibility, coverage and monitor changes. Those events update shown_, covered_ and
 * coverage_, which visible() combines into one answer.
 */
#include "desktop/display/Window.h"

#include "desktop/display/Outputs.h"
#include "desktop/display/x11/X11Outputs.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>

#include <stdexcept>

namespace wp {

namespace {

// Reads SDL's last error, so call it straight after the failing step, before another SDL call can
// replace the text.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + SDL_GetError());
}

} // namespace

Window::Window(const WindowOptions& options)
    : desktop_(options.desktop || options.shellBackground),
      shellBackground_(options.shellBackground) {
    // Only a desktop remembers its monitor; for a preview window output_ stays empty, and
    // FollowMonitor is never reached.
    if (desktop_ && options.output)
        output_ = options.output->name;
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // Hidden until the end of the constructor, so the window is not seen before it is placed and
    // has a context.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    std::string title = options.title;
    glm::ivec2 size = options.size;
    if (options.shellBackground) {
        if (!options.output)
            throw std::runtime_error("the GNOME background is made for one monitor");
        // The shell's extension finds it by this title and this program, places it and
        // shows it below every window; it never needs a frame.
        title = std::string(kShellBackgroundTitlePrefix) + options.output->name;
        size = options.output->sizePx;
        flags |= SDL_WINDOW_BORDERLESS;
    } else if (desktop_) {
        // SDL names the type when it creates the window; a compositor must not be bypassed
        // for the desktop, or the windows above it would not be composited over it.
        SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DESKTOP");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        flags |= SDL_WINDOW_BORDERLESS;
    } else {
        flags |= SDL_WINDOW_RESIZABLE;
        if (options.fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // The desktop starts at the screen's origin; the other windows are centred.
    const int x = desktop_ ? 0 : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(title.c_str(), x, x, size.x, size.y, flags);
    if (!window_)
        Fail("cannot create the window");

    x11_ = X11Window::Of(window_);
    // desktop_ is true for the shell background too, but that one is placed by the extension and
    // may run without X11, so it skips this branch.
    if (desktop_ && !options.shellBackground) {
        if (!x11_) {
            SDL_DestroyWindow(window_);
            throw std::runtime_error(std::string("the desktop background needs an X11 display; "
                                                 "SDL's video driver is ") +
                                     SDL_GetCurrentVideoDriver());
        }
        // An empty rect stands for the whole screen.
        std::optional<PixelRect> rect;
        if (options.output)
            rect = PixelRect{options.output->positionPx, options.output->sizePx};
        x11_->MakeDesktop(window_, rect);
    }
    if (x11_) {
        // SDL drops raw window system events by default; without this HandleVisibilityEvent would
        // get no X11 message.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        x11_->SelectVisibilityEvents();
        if (output_)
            x11_->SelectMonitorEvents();
        // coverage_ exists exactly when x11_ does, which is why the event handler tests x11_ alone
        // before using it.
        coverage_ = std::make_unique<X11Coverage>(x11_->display(), x11_->window());
    }

    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        // Copied first, since destroying the window may overwrite SDL's error text. The destructor
        // does not run for a constructor that throws, so each failure from here on frees what
        // exists by hand.
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        throw std::runtime_error("cannot create an OpenGL ES 3.0 context: " + error);
    }
    // epoxy asks the current context, which SDL_GL_CreateContext has just made current. Version 30
    // means 3.0, and a desktop GL context is refused whatever its version.
    if (epoxy_gl_version() < 30 || epoxy_is_desktop_gl()) {
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        throw std::runtime_error("the display offers no OpenGL ES 3.0 context");
    }
    // The frame pacer sleeps to each deadline itself; waiting for vertical blank too would
    // round every frame up to a refresh and break targets like 24 or 45.
    SDL_GL_SetSwapInterval(0);

    SDL_ShowWindow(window_);
    // Showing a window can put it on top of others, so the lowering comes after it.
    if (desktop_ && x11_)
        x11_->Lower();
}

Window::~Window() {
    // The context goes before the window it was created for.
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
}

glm::ivec2 Window::drawableSize() const {
    glm::ivec2 s;
    SDL_GL_GetDrawableSize(window_, &s.x, &s.y);
    return s;
}

glm::ivec2 Window::size() const {
    glm::ivec2 s;
    SDL_GetWindowSize(window_, &s.x, &s.y);
    return s;
}

void Window::SwapBuffers() const {
    SDL_GL_SwapWindow(window_);
}

void Window::HandleVisibilityEvent(const SDL_Event& event) {
    // The window ID keeps another SDL window, such as the settings, from changing shown_.
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window_)) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            shown_ = false;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            shown_ = true;
            break;
        default:
            break;
        }
    } else if (event.type == SDL_SYSWMEVENT && x11_ && event.syswm.msg &&
               event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        coverage_->Handle(event.syswm.msg->msg.x11.event);
        // The coverage tracker sees every X11 message, whichever branch below then takes it.
        const auto root = x11_->RootResized(*event.syswm.msg);
        if (const auto seen = x11_->Visibility(*event.syswm.msg)) {
            // This flag comes from the server's own visibility report and is kept apart from
            // coverage_, which works from the other windows; either can hide the wallpaper.
            covered_ = !*seen;
        } else if (output_ && (root || x11_->MonitorsChanged(*event.syswm.msg))) {
            // A root resize may move or resize the monitor too, so both kinds of change look the
            // monitor up again.
            FollowMonitor();
        } else if (root && desktop_) {
            // Reached only by a desktop without a chosen monitor, which spans the whole root
            // window.
            SDL_SetWindowSize(window_, root->x, root->y);
        }
    }
}

bool Window::visible() const {
    return shown_ && !covered_ && !(coverage_ && coverage_->Covered());
}

void Window::FollowMonitor() {
    // A monitor that went away keeps its wallpaper where it was; whoever started it for
    // that monitor ends it.
    const std::vector<OutputInfo> outputs = ListX11Monitors(x11_->display());
    // The monitor is matched by name, as its position and size are what may have changed.
    const OutputInfo* output = FindOutput(outputs, *output_);
    if (!output)
        return;
    const PixelRect rect{output->positionPx, output->sizePx};
    glm::ivec2 position;
    SDL_GetWindowPosition(window_, &position.x, &position.y);
    // Placing only on a real difference spares needless window changes when another monitor caused
    // the event.
    if (position != rect.positionPx || size() != rect.sizePx)
        x11_->Place(window_, rect);
}

} // namespace wp
