#include "desktop/display/Outputs.h"

#include <cstdlib>

namespace wp {

DisplayServer CurrentDisplayServer() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("WAYLAND_DISPLAY"))
        return DisplayServer::Wayland;
    if (set("DISPLAY"))
        return DisplayServer::X11;
    return DisplayServer::None;
}

} // namespace wp
