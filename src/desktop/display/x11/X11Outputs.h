// The X11 monitors (RandR 1.5 monitors, which `xrandr --setmonitor` also makes) as outputs,
// and a watcher of their changes on a connection of its own. Only x11/ sees Xlib.
#pragma once

#include "desktop/display/monitors/OutputWatcher.h"

struct _XDisplay;

namespace wp {

// The monitors of the display's default screen; a server without RandR monitors gives one
// output named "screen" covering the root window.
std::vector<OutputInfo> ListX11Monitors(_XDisplay* display);

// The RandR event base of display, or -1 when it has no RandR.
int X11RandrEventBase(_XDisplay* display);

class X11OutputWatcher : public OutputWatcher {
public:
    // Opens DISPLAY. Throws std::runtime_error when it cannot.
    X11OutputWatcher();
    ~X11OutputWatcher() override;
    X11OutputWatcher(const X11OutputWatcher&) = delete;
    X11OutputWatcher& operator=(const X11OutputWatcher&) = delete;

    int fd() const override;
    bool Drain() override;
    std::vector<OutputInfo> List() override;

private:
    _XDisplay* display_ = nullptr;
    int randrEvents_ = -1;
};

} // namespace wp
