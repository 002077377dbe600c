// Whether a Wayland compositor can have a desktop background: it needs the layer shell,
// which wlroots compositors (sway, and others), KDE Plasma and COSMIC offer and GNOME does
// not. Works on the list of announced interfaces alone, so it is testable without one.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace wp {

// The interface the background's surface is made with.
inline constexpr const char* kLayerShellInterface = "zwlr_layer_shell_v1";

// nullopt when the compositor has what the background needs; otherwise the message for
// the user: what is missing, and what works on such a compositor instead.
std::optional<std::string> MissingForWaylandBackground(const std::set<std::string>& interfaces);

} // namespace wp
