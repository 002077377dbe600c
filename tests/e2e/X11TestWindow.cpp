// A plain X11 window for the desktop background's end-to-end tests: something to cover it
// with. Stays until killed.
//
//   x11_test_window X Y WIDTH HEIGHT [fullscreen] [undecorated]
//
// fullscreen asks the window manager for _NET_WM_STATE_FULLSCREEN on the monitor the
// window opens on; undecorated asks for no frame, so the window is exactly where it is put.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: x11_test_window X Y WIDTH HEIGHT [fullscreen] [undecorated]\n");
        return 2;
    }
    bool fullscreen = false, undecorated = false;
    for (int i = 5; i < argc; ++i) {
        fullscreen = fullscreen || std::string(argv[i]) == "fullscreen";
        undecorated = undecorated || std::string(argv[i]) == "undecorated";
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x11_test_window: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "x11 test window");

    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window, &hints);

    if (fullscreen) {
        const Atom state = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&state), 1);
    }
    if (undecorated) {
        // flags: decorations given; decorations: none.
        const std::array<long, 5> motif = {2, 0, 0, 0, 0};
        const Atom hintsAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display, window, hintsAtom, hintsAtom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif.data()), 5);
    }
    XMapRaised(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
