// Where a running wallpaper's control socket lives: a private directory of the user's in
// $XDG_RUNTIME_DIR (without one: see ControlDirectory), and one socket per display,
// or per display and monitor, with a lock file beside it that its owner holds while it
// runs. POSIX and the standard library only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

struct ControlEndpoint {
    std::string name;             // e.g. "x11-:0" or "wayland-wayland-0@DP-1"
    std::filesystem::path socket; // DIR/NAME.sock
    std::filesystem::path lock;   // DIR/NAME.lock, held by the wallpaper that owns the socket
};

// Where the control directory may be, as this process's environment gives it; tests fill
// their own.
struct ControlPlaces {
    const char* xdgRuntimeDir = nullptr;
    std::filesystem::path runUser; // /run/user/UID, made by the login manager
    const char* xdgCacheHome = nullptr;
    const char* home = nullptr;
};
ControlPlaces CurrentControlPlaces();

// $XDG_RUNTIME_DIR/livewallpaper when XDG_RUNTIME_DIR is an absolute path; else, in a shell
// that lacks it, /run/user/UID/livewallpaper when that folder is this user's alone (so a
// wallpaper and its ctl agree); else the user's cache folder's livewallpaper/runtime. Never
// a name in a folder that others can write, where another user could take it first. Only
// with no home at all, /tmp/livewallpaper-UID, which PrepareControlDirectory refuses when
// another user made it.
std::filesystem::path ControlDirectory(const ControlPlaces& places = CurrentControlPlaces());

// Creates dir (mode 0700, and its parents in the user's cache folder) when missing and checks that it is a real directory (not a
// symlink) owned by this user that no one else may enter. Throws std::runtime_error with
// the reason otherwise: a socket there could be reached or replaced by another user.
void PrepareControlDirectory(const std::filesystem::path& dir);

// The display this process draws on, as a socket name: "wayland-NAME" from
// WAYLAND_DISPLAY, else "x11-NAME" from DISPLAY (":0.0" and ":0" are the same display);
// empty without either. Characters other than letters, digits and ".:-_" become '_'.
std::string DisplayEndpointName(const char* waylandDisplay, const char* x11Display);
// The same, from this process's environment.
std::string CurrentDisplayEndpointName();

// The endpoint of a display, or of one monitor of it ("DISPLAY@OUTPUT"). Throws
// std::runtime_error when the socket path would not fit a UNIX socket address.
ControlEndpoint MakeControlEndpoint(const std::filesystem::path& dir, std::string_view display,
                                    std::optional<std::string_view> output = std::nullopt);

// The endpoints `wallpaper ctl` talks to: with output, that monitor's; without, the
// display's own socket when it exists, else every monitor's of the display (a wallpaper
// per monitor). An empty display matches every socket in dir. Sorted by name; empty
// when no socket file exists.
std::vector<ControlEndpoint> FindControlEndpoints(const std::filesystem::path& dir,
                                                  std::string_view display,
                                                  std::optional<std::string_view> output);

} // namespace wp
