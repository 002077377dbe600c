// libwayland's client library speaks for itself on standard error; these keep what it would
// say ours: its connection attempts are made only where they can work, and its log lines
// carry the program's name.
#pragma once

#include <ostream>
#include <string>

namespace wp {

// Why libwayland cannot even try to reach a compositor with these environment values (each
// may be null), or empty when it can: it takes a socket handed over in WAYLAND_SOCKET, an
// absolute WAYLAND_DISPLAY, or a name under an absolute XDG_RUNTIME_DIR. Without
// WAYLAND_DISPLAY there is no compositor to reach, as everywhere else in this program.
std::string WaylandUnreachableReason(const char* waylandDisplay, const char* waylandSocket,
                                     const char* runtimeDir);

// The same for this process's environment.
std::string WaylandUnreachableReason();

// From now on libwayland's client log goes to `out`, one line each, after `prefix`.
// `out` must outlive every later Wayland connection.
void RouteWaylandLog(std::ostream& out, std::string prefix);

} // namespace wp
