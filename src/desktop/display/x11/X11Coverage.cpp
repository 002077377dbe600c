#include "desktop/display/x11/X11Coverage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>

namespace wp {

namespace {

// Windows come and go between listing and asking about them; an error about one that is
// gone must not end the program (Xlib's default handler exits).
class ErrorsIgnored {
public:
    explicit ErrorsIgnored(Display* display) : display_(display) {
        XSync(display_, False);
        previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~ErrorsIgnored() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorsIgnored(const ErrorsIgnored&) = delete;
    ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

// The 32-bit items of a property (windows or atoms); empty when it is not set.
std::vector<unsigned long> ListProperty(Display* display, ::Window window, Atom property,
                                        Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands 32-bit items back as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

// Adds to the events this connection takes from a window. XSelectInput replaces the
// connection's whole mask, and the connection is SDL's: the list of clients holds our own
// windows (the settings window), whose keys, buttons and wheel SDL must keep getting.
void SelectAlso(Display* display, ::Window window, long mask) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes))
        XSelectInput(display, window, attributes.your_event_mask | mask);
}

bool Has(const std::vector<unsigned long>& items, unsigned long item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

X11Coverage::X11Coverage(Display* display, unsigned long self)
    : display_(display), self_(self), root_(DefaultRootWindow(display)),
      stackingAtom_(XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False)),
      stateAtom_(XInternAtom(display, "_NET_WM_STATE", False)),
      typeAtom_(XInternAtom(display, "_NET_WM_WINDOW_TYPE", False)),
      fullscreenAtom_(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)),
      hiddenAtom_(XInternAtom(display, "_NET_WM_STATE_HIDDEN", False)),
      desktopTypeAtom_(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False)) {
    // The stacking list is a root property; top-level windows (or their frames) moving,
    // mapping and unmapping are the root's substructure.
    SelectAlso(display_, root_, PropertyChangeMask | SubstructureNotifyMask | StructureNotifyMask);

    int events = 0, errors = 0;
    if (XScreenSaverQueryExtension(display_, &events, &errors)) {
        screenSaverEvents_ = events;
        XScreenSaverSelectInput(display_, root_, ScreenSaverNotifyMask);
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display_, root_, info))
                blanked_ = info->state == ScreenSaverOn;
            XFree(info);
        }
    }
    XFlush(display_);
}

void X11Coverage::Handle(const XEvent& event) {
    if (screenSaverEvents_ >= 0 && event.type == screenSaverEvents_ + ScreenSaverNotify) {
        blanked_ = reinterpret_cast<const XScreenSaverNotifyEvent&>(event).state == ScreenSaverOn;
        return;
    }
    unsigned long about = None; // the window the event tells of
    switch (event.type) {
    case PropertyNotify:
        if (event.xproperty.window == root_ && event.xproperty.atom == stackingAtom_)
            dirty_ = true;
        else if (event.xproperty.window != root_ && event.xproperty.atom == stateAtom_)
            about = event.xproperty.window;
        break;
    case ConfigureNotify:
        about = event.xconfigure.window;
        break;
    case MapNotify:
        about = event.xmap.window;
        break;
    case UnmapNotify:
        about = event.xunmap.window;
        break;
    case DestroyNotify:
        about = event.xdestroywindow.window;
        break;
    case ReparentNotify:
        about = event.xreparent.window;
        break;
    default:
        break;
    }
    // While covered, only a change to what covers it can show this window: the others
    // moving, appearing or going (a window dragged on the next monitor) cost no look.
    if (about != None && (covering_.empty() || covering_.contains(about)))
        dirty_ = true;
}

bool X11Coverage::Covered() {
    if (dirty_)
        Recompute();
    return blanked_ || covered_;
}

void X11Coverage::Recompute() {
    dirty_ = false;
    shown_.clear();
    shownIds_.clear();
    const ErrorsIgnored ignored(display_);

    PixelRect self;
    {
        XWindowAttributes attributes{};
        ::Window child = None;
        if (!XGetWindowAttributes(display_, self_, &attributes) ||
            !XTranslateCoordinates(display_, self_, root_, 0, 0, &self.positionPx.x,
                                   &self.positionPx.y, &child)) {
            covered_ = false;
            return;
        }
        self.sizePx = {attributes.width, attributes.height};
    }

    // Without a window manager that keeps the list there is nothing to go on here; the
    // server's own visibility events still tell then.
    const std::vector<unsigned long> clients =
        ListProperty(display_, root_, stackingAtom_, XA_WINDOW);
    // The list runs bottom to top: only what lies above this window can cover it.
    const auto selfAt = std::find(clients.begin(), clients.end(), self_);
    const auto firstAbove = selfAt == clients.end() ? clients.begin() : selfAt + 1;
    std::set<unsigned long> listed;
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        const unsigned long client = *it;
        if (client == self_)
            continue;
        listed.insert(client);
        if (followed_.insert(client).second)
            SelectAlso(display_, client, PropertyChangeMask | StructureNotifyMask);
        if (it < firstAbove)
            continue;
        // Other backgrounds (this wallpaper's on other monitors) lie below like this one.
        if (Has(ListProperty(display_, client, typeAtom_, XA_ATOM), desktopTypeAtom_))
            continue;
        const std::vector<unsigned long> state =
            ListProperty(display_, client, stateAtom_, XA_ATOM);
        if (Has(state, hiddenAtom_))
            continue;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, client, &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        ShownWindow shown;
        ::Window child = None;
        if (!XTranslateCoordinates(display_, client, root_, 0, 0, &shown.rect.positionPx.x,
                                   &shown.rect.positionPx.y, &child))
            continue;
        shown.rect.sizePx = {attributes.width, attributes.height};
        shown.fullscreen = Has(state, fullscreenAtom_);
        shown_.push_back(shown);
        shownIds_.push_back(client);
    }
    // Windows that left the list are forgotten (their ids may come back for new windows).
    std::erase_if(followed_, [&](unsigned long w) { return !listed.contains(w); });
    covered_ = IsCovered(self, shown_);
    NoteCoveringWindows(self);
}

void X11Coverage::NoteCoveringWindows(const PixelRect& self) {
    covering_.clear();
    if (!covered_)
        return;
    // One fullscreen window on this monitor is enough; otherwise all of them together.
    std::vector<unsigned long> windows = shownIds_;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        if (shown_[i].fullscreen && IsCovered(self, std::span(&shown_[i], 1))) {
            windows = {shownIds_[i]};
            break;
        }
    }
    windows.push_back(self_);
    // Events about a window under a reparenting manager may name its frame instead.
    for (unsigned long window : windows) {
        covering_.insert(window);
        for (int depth = 0; depth < 8; ++depth) {
            ::Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, window, &root, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (parent == None || parent == root_)
                break;
            window = parent;
            covering_.insert(window);
        }
    }
}

} // namespace wp
