/*
 * Judges from environment values whether a connection attempt can work, and routes libwayland's
 * log through file-wide state, because its handler receives no user data.
 */
#include "desktop/display/wayland/WaylandLog.h"

#include <wayland-client-core.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace wp {

namespace {

// An empty variable counts as unset.
bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

std::ostream* gLogOut = nullptr;
std::string gLogPrefix;

void WriteWaylandLog(const char* format, va_list args) {
    char line[1024];
    // Cuts a message to 1023 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    std::string text(line);
    // One newline is added back below, so "a\n" and "a" print alike and bare newlines print
    // nothing.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (gLogOut != nullptr && !text.empty())
        *gLogOut << gLogPrefix << text << '\n' << std::flush;
}

} // namespace

std::string WaylandUnreachableReason(const char* waylandDisplay, const char* waylandSocket,
                                     const char* runtimeDir) {
    // Comes first because a handed-over socket needs neither other variable.
    if (Set(waylandSocket))
        return {};
    if (!Set(waylandDisplay))
        return "WAYLAND_DISPLAY is not set";
    if (waylandDisplay[0] == '/')
        return {};
    if (!Set(runtimeDir) || runtimeDir[0] != '/')
        return "XDG_RUNTIME_DIR, where its socket would be, is not set to an absolute path";
    return {};
}

std::string WaylandUnreachableReason() {
    return WaylandUnreachableReason(std::getenv("WAYLAND_DISPLAY"), std::getenv("WAYLAND_SOCKET"),
                                    std::getenv("XDG_RUNTIME_DIR"));
}

void RouteWaylandLog(std::ostream& out, std::string prefix) {
    // Stream and prefix are set before the handler that reads them is installed.
    gLogOut = &out;
    gLogPrefix = std::move(prefix);
    wl_log_set_handler_client(WriteWaylandLog);
}

} // namespace wp
