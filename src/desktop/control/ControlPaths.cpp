/*
 * Decides where the control socket and lock files live and how they are named.
 * CurrentControlPlaces gathers the candidates, ControlDirectory picks one without creating
 * anything, and PrepareControlDirectory creates it and insists that it is private to this user.
 * File names are made of the display and, after an '@', the monitor; MakeControlEndpoint builds
 * them and FindControlEndpoints reads them back from the directory, so the two must agree on the
 * format.
 */
#include "desktop/control/ControlPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace wp {

namespace {

constexpr const char* kSocketSuffix = ".sock";

// Keeps a name inside one path component, since '/' becomes '_'. '@' is replaced too, which
// reserves it for the separator between display and monitor. Different inputs can end up alike:
// "a/b" and "a_b" both give "a_b".
std::string SafeName(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '-' || c == '_';
        if (!keep)
            c = '_';
    }
    return name;
}

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

// The strings point into the environment or into getpwuid's static storage, so they have to be
// used before either changes.
ControlPlaces CurrentControlPlaces() {
    ControlPlaces places;
    places.xdgRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    places.runUser = std::filesystem::path("/run/user") / std::to_string(::geteuid());
    places.xdgCacheHome = std::getenv("XDG_CACHE_HOME");
    places.home = std::getenv("HOME");
    if (!IsSet(places.home)) {
        if (const passwd* user = ::getpwuid(::geteuid()))
            places.home = user->pw_dir;
    }
    return places;
}

// The first usable place wins. Relative paths are skipped, because they would depend on the
// working directory and two processes could then look in different places.
std::filesystem::path ControlDirectory(const ControlPlaces& places) {
    if (IsSet(places.xdgRuntimeDir) && places.xdgRuntimeDir[0] == '/')
        return std::filesystem::path(places.xdgRuntimeDir) / "livewallpaper";
    struct stat info {};
    // lstat looks at the entry itself, so a symlink fails the directory test. The mask finds
    // access for group or others: 0700 & 077 is 0, while 0755 & 077 is 055.
    if (!places.runUser.empty() && ::lstat(places.runUser.c_str(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return places.runUser / "livewallpaper";
    if (IsSet(places.xdgCacheHome) && places.xdgCacheHome[0] == '/')
        return std::filesystem::path(places.xdgCacheHome) / "livewallpaper" / "runtime";
    if (IsSet(places.home) && places.home[0] == '/')
        return std::filesystem::path(places.home) / ".cache" / "livewallpaper" / "runtime";
    return std::filesystem::path("/tmp") / ("livewallpaper-" + std::to_string(::geteuid()));
}

void PrepareControlDirectory(const std::filesystem::path& dir) {
    // Only the cache folder's parents may be missing; /run/user/UID and /tmp exist.
    if (dir.filename() == "runtime" && dir.parent_path().filename() == "livewallpaper") {
        std::error_code ec;
        std::filesystem::create_directories(dir.parent_path(), ec);
    }
    // A directory that already exists is accepted here and has to pass the same checks below as a
    // new one.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(dir.string() +
                                 ": cannot create the control directory: " + std::strerror(errno));
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0)
        throw std::runtime_error(dir.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error(dir.string() +
                                 ": is not a directory (a symlink or a file); refusing to put "
                                 "the control socket there");
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        throw std::runtime_error(dir.string() + ": belongs to uid " + std::to_string(info.st_uid) +
                                 " with mode " + OctalMode(info.st_mode) +
                                 "; the control directory must be yours with mode 0700");
}

// Wayland wins when both are set, as is usual where X11 programs run through Xwayland. An empty
// result means that neither is set.
std::string DisplayEndpointName(const char* waylandDisplay, const char* x11Display) {
    if (IsSet(waylandDisplay))
        return "wayland-" + SafeName(waylandDisplay);
    if (!IsSet(x11Display))
        return {};
    std::string display = x11Display;
    // ":0.1" is screen 1 of display :0; the desktop background covers the whole display.
    const std::size_t colon = display.rfind(':');
    // The search starts at the colon so that dots in a host name are left alone: "a.b:0.1" becomes
    // "a.b:0".
    const std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos &&
        std::all_of(display.begin() + static_cast<std::ptrdiff_t>(dot) + 1, display.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        display.resize(dot);
    return "x11-" + SafeName(display);
}

std::string CurrentDisplayEndpointName() {
    return DisplayEndpointName(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
}

ControlEndpoint MakeControlEndpoint(const std::filesystem::path& dir, std::string_view display,
                                    std::optional<std::string_view> output) {
    ControlEndpoint endpoint;
    endpoint.name = std::string(display);
    if (output)
        endpoint.name += "@" + SafeName(*output);
    endpoint.socket = dir / (endpoint.name + kSocketSuffix);
    endpoint.lock = dir / (endpoint.name + ".lock");
    // The path needs room for its terminating zero: sun_path has 108 bytes on Linux, so up to 107
    // pass.
    if (endpoint.socket.string().size() >= sizeof(sockaddr_un::sun_path))
        throw std::runtime_error(endpoint.socket.string() +
                                 ": too long for a UNIX socket (at most " +
                                 std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)");
    return endpoint;
}

std::vector<ControlEndpoint> FindControlEndpoints(const std::filesystem::path& dir,
                                                  std::string_view display,
                                                  std::optional<std::string_view> output) {
    std::vector<ControlEndpoint> found;
    const auto exists = [](const std::filesystem::path& path) {
        std::error_code ec;
        return std::filesystem::is_socket(std::filesystem::symlink_status(path, ec));
    };
    // A named monitor gives that one endpoint or nothing. Without one, the display's own socket is
    // returned alone if it exists; otherwise the search goes on to the sockets of its monitors.
    if (output || !display.empty()) {
        ControlEndpoint own = MakeControlEndpoint(dir, display, output);
        if (exists(own.socket) || output) {
            if (exists(own.socket))
                found.push_back(std::move(own));
            return found;
        }
    }
    std::error_code ec;
    // The '@' keeps display "x11-:1" from matching "x11-:10@DP-1". With no display the prefix is
    // empty and sockets of any display qualify.
    const std::string prefix = display.empty() ? std::string() : std::string(display) + "@";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(kSocketSuffix) || !file.starts_with(prefix) || !exists(entry.path()))
            continue;
        const std::string name = file.substr(0, file.size() - std::strlen(kSocketSuffix));
        ControlEndpoint endpoint;
        endpoint.name = name;
        endpoint.socket = entry.path();
        endpoint.lock = dir / (name + ".lock");
        found.push_back(std::move(endpoint));
    }
    // Directory order is unspecified; sorting makes the order in which wallpapers are asked
    // repeatable.
    std::sort(found.begin(), found.end(),
              [](const ControlEndpoint& a, const ControlEndpoint& b) { return a.name < b.name; });
    return found;
}

} // namespace wp
