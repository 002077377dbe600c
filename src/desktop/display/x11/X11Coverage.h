// Whether the desktop background's window can be seen, worked out from what the window
// manager publishes, for X servers that do not say so themselves: under a compositor every
// window is drawn off screen and VisibilityNotify always reports it unobscured. Follows the
// manager's stacking list, the clients' geometry, map state and _NET_WM_STATE (fullscreen,
// hidden), and the screen saver. The maths is in Coverage.h; this is the thin Xlib side.
#pragma once

#include "desktop/display/monitors/Coverage.h"

#include <set>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace wp {

class X11Coverage {
public:
    // Selects the events it follows on the root window (and later on each client window).
    X11Coverage(_XDisplay* display, unsigned long self);

    // Takes every X event (from SDL_SYSWMEVENT); notes what may change the coverage.
    void Handle(const _XEvent& event);

    // True when windows above hide the whole of this window or the screen is blanked.
    // Asks the server again only after an event that may have changed it.
    bool Covered();

    bool blanked() const { return blanked_; }

private:
    void Recompute();
    // Notes the windows (and their frames) whose changes may uncover this one.
    void NoteCoveringWindows(const PixelRect& self);

    _XDisplay* display_;
    unsigned long self_;
    unsigned long root_;
    int screenSaverEvents_ = -1;
    bool blanked_ = false;
    bool dirty_ = true;
    bool covered_ = false;
    std::set<unsigned long> followed_; // client windows whose changes are selected
    std::vector<ShownWindow> shown_;
    std::vector<unsigned long> shownIds_; // beside shown_
    std::set<unsigned long> covering_;    // while covered: what covers it; else empty
    unsigned long stackingAtom_, stateAtom_, typeAtom_;
    unsigned long fullscreenAtom_, hiddenAtom_, desktopTypeAtom_;
};

} // namespace wp
