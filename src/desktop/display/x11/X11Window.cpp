/*
 * Sets up an SDL window as a desktop background through Xlib and reads X events that SDL passes
 * on. Of wraps SDL's own display connection and window without owning either. The Select methods
 * ask the server for events, and the matching readers (Visibility, MonitorsChanged, RootResized)
 * then pick them out of SDL's messages. Because the connection is shared, event masks on windows
 * are extended rather than replaced.
 */
#include "desktop/display/x11/X11Window.h"

#include "desktop/display/x11/X11Outputs.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <array>

namespace wp {

namespace {

// False creates the atom when no client has named it yet, so the result is usable even before a
// window manager runs.
Atom Intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

} // namespace

std::optional<X11Window> X11Window::Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know its layout, so it must be filled in before the
    // call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return X11Window(info.info.x11.display, info.info.x11.window);
}

glm::ivec2 X11Window::RootSize() const {
    Display* display = display_;
    XWindowAttributes root{};
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    return {root.width, root.height};
}

// The properties are written directly, which works only before mapping: once a window is mapped, a
// window manager expects state changes as client messages to the root.
void X11Window::MakeDesktop(SDL_Window* window, const std::optional<PixelRect>& rect) const {
    Display* display = display_;
    const Window xwindow = window_;

    const Atom type = Intern(display, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // Format 32 means an array of C longs to Xlib, even where a long has 64 bits. Atom is an
    // unsigned long, so its address can be passed as it is.
    XChangeProperty(display, xwindow, Intern(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);

    // An unmapped window states its wishes in the property itself; a window manager
    // reads it when the window maps.
    const std::array<Atom, 4> states = {
        Intern(display, "_NET_WM_STATE_BELOW"), Intern(display, "_NET_WM_STATE_STICKY"),
        Intern(display, "_NET_WM_STATE_SKIP_TASKBAR"), Intern(display, "_NET_WM_STATE_SKIP_PAGER")};
    XChangeProperty(display, xwindow, Intern(display, "_NET_WM_STATE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));

    // All 32 bits set stands for every desktop; Xlib sends only the low 32 bits of the long.
    const long allDesktops = 0xFFFFFFFFL;
    XChangeProperty(display, xwindow, Intern(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);

    Place(window, rect ? *rect : PixelRect{{0, 0}, RootSize()});

    // Root size changes (a new monitor layout) arrive as ConfigureNotify on the root.
    XWindowAttributes root{};
    // XSelectInput replaces this connection's whole mask for the window. The current mask is read
    // first and kept, or SDL would lose the root events it selected.
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    XSelectInput(display, DefaultRootWindow(display), root.your_event_mask | StructureNotifyMask);
    XFlush(display);
}

// The rectangle goes through SDL, which keeps its own record of the geometry, and then straight to
// the server. Both sizes must be above zero: X rejects a zero, and a negative one would turn into
// a huge unsigned value.
void X11Window::Place(SDL_Window* window, const PixelRect& rect) const {
    SDL_SetWindowPosition(window, rect.positionPx.x, rect.positionPx.y);
    SDL_SetWindowSize(window, rect.sizePx.x, rect.sizePx.y);
    XMoveResizeWindow(display_, window_, rect.positionPx.x, rect.positionPx.y,
                      static_cast<unsigned>(rect.sizePx.x), static_cast<unsigned>(rect.sizePx.y));
    XFlush(display_);
}

// Must run before MonitorsChanged can report anything: until then randrEvents_ is -1 and the
// answer is false.
void X11Window::SelectMonitorEvents() {
    randrEvents_ = X11RandrEventBase(display_);
    if (randrEvents_ < 0)
        return;
    // A superset of what SDL asks for itself: the mask replaces this connection's.
    XRRSelectInput(display_, DefaultRootWindow(display_),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XFlush(display_);
}

bool X11Window::MonitorsChanged(const SDL_SysWMmsg& message) const {
    if (message.subsystem != SDL_SYSWM_X11 || randrEvents_ < 0)
        return false;
    // Output and CRTC changes both arrive as RRNotify, told apart only by a subtype not needed
    // here. With an event base of 89, types 89 and 90 count.
    const int type = message.msg.x11.event.type;
    return type == randrEvents_ + RRScreenChangeNotify || type == randrEvents_ + RRNotify;
}

void X11Window::Lower() const {
    XLowerWindow(display_, window_);
    XFlush(display_);
}

void X11Window::SelectVisibilityEvents() const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    // Adds to the mask already selected, for the same reason as in MakeDesktop.
    XSelectInput(display_, window_, attributes.your_event_mask | VisibilityChangeMask);
    XFlush(display_);
}

std::optional<bool> X11Window::Visibility(const SDL_SysWMmsg& message) const {
    if (message.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& event = message.msg.x11.event;
    // Messages about other windows on SDL's connection come through here too, so the window is
    // compared as well as the type.
    if (event.type != VisibilityNotify || event.xvisibility.window != window_)
        return std::nullopt;
    return event.xvisibility.state != VisibilityFullyObscured;
}

std::optional<glm::ivec2> X11Window::RootResized(const SDL_SysWMmsg& message) const {
    if (message.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& event = message.msg.x11.event;
    // Resizes of ordinary windows are ConfigureNotify events too; only the root's tell of a new
    // screen size.
    if (event.type != ConfigureNotify || event.xconfigure.window != DefaultRootWindow(display_))
        return std::nullopt;
    return glm::ivec2(event.xconfigure.width, event.xconfigure.height);
}

} // namespace wp
