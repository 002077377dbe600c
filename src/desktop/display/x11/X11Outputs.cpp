/*
 * Lists the X monitors through RandR and watches for changes to them on a separate connection. The
 * listing falls back to the whole root window when RandR gives nothing, so callers get at least
 * one output. A watcher's owner waits on fd(), calls Drain to empty the queue, and lists again
 * when that returns true.
 */
#include "desktop/display/x11/X11Outputs.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <stdexcept>
#include <string>

namespace wp {

// Also -1 for a RandR older than 1.5: 1.4 fails both tests, while 1.5 and 2.0 pass.
int X11RandrEventBase(Display* display) {
    int events = 0, errors = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &events, &errors) || !XRRQueryVersion(display, &major, &minor))
        return -1;
    // Monitors came with 1.5.
    return (major > 1 || (major == 1 && minor >= 5)) ? events : -1;
}

std::vector<OutputInfo> ListX11Monitors(Display* display) {
    const ::Window root = DefaultRootWindow(display);
    std::vector<OutputInfo> outputs;
    if (X11RandrEventBase(display) >= 0) {
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            OutputInfo output;
            char* name = m.name != None ? XGetAtomName(display, m.name) : nullptr;
            // The name is copied into the string before Xlib's own copy is freed; a monitor
            // without one is called after its index, such as "monitor-0".
            output.name = name ? name : "monitor-" + std::to_string(i);
            if (name)
                XFree(name);
            output.positionPx = {m.x, m.y};
            output.sizePx = {m.width, m.height};
            output.primary = m.primary != 0;
            outputs.push_back(std::move(output));
        }
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    // Reached without RandR 1.5 and also when it lists no monitor.
    if (outputs.empty()) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, root, &attributes);
        outputs.push_back({"screen", {0, 0}, {attributes.width, attributes.height}, true});
    }
    return outputs;
}

X11OutputWatcher::X11OutputWatcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_)
        throw std::runtime_error("cannot open the X display " + std::string(XDisplayName(nullptr)));
    randrEvents_ = X11RandrEventBase(display_);
    const ::Window root = DefaultRootWindow(display_);
    // A new root size arrives as ConfigureNotify on the root; monitors as RandR events.
    XSelectInput(display_, root, StructureNotifyMask);
    if (randrEvents_ >= 0)
        XRRSelectInput(display_, root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask);
    XFlush(display_);
}

X11OutputWatcher::~X11OutputWatcher() {
    XCloseDisplay(display_);
}

int X11OutputWatcher::fd() const {
    return ConnectionNumber(display_);
}

// Reads until nothing is pending, so a burst of events from one layout change gives a single true.
bool X11OutputWatcher::Drain() {
    bool changed = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // RandR's two event types are base + 0 (RRScreenChangeNotify) and base + 1 (RRNotify).
        if (randrEvents_ >= 0 && event.type >= randrEvents_ &&
            event.type <= randrEvents_ + RRNotify) {
            // Xlib caches the screen's size and learns of the change only through this call.
            XRRUpdateConfiguration(&event);
            changed = true;
        } else if (event.type == ConfigureNotify) {
            changed = true;
        }
    }
    return changed;
}

std::vector<OutputInfo> X11OutputWatcher::List() {
    return ListX11Monitors(display_);
}

} // namespace wp
