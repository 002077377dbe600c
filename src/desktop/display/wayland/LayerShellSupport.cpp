/*
 * Looks up one interface name in the announced set and turns its absence into the whole message
 * for the user, so an empty set counts as a compositor without the layer shell.
 */
#include "desktop/display/wayland/LayerShellSupport.h"

namespace wp {

std::optional<std::string> MissingForWaylandBackground(const std::set<std::string>& interfaces) {
    if (interfaces.count(kLayerShellInterface) != 0)
        return std::nullopt;
    return std::string("--desktop needs a Wayland compositor with the layer shell (") +
           kLayerShellInterface +
           "), and this one has none (GNOME has none, for one; sway, KDE Plasma, COSMIC and "
           "other wlroots compositors have it). Here the wallpaper runs in a window: "
           "`wallpaper run`, or `wallpaper run --fullscreen` to fill the screen";
}

} // namespace wp
