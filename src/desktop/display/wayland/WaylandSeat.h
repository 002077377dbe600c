// The seat's pointer and touch screen as they concern the wallpaper's own surface, handed to
// SeatInput, which makes the window's input events of them. Shows the cursor theme's arrow
// over the background. Only wayland/ sees the Wayland client library.
#pragma once

#include "desktop/display/wayland/SeatInput.h"

#include <cstdint>

struct wl_pointer;
struct wl_touch;
struct wl_surface;
struct wl_cursor_theme;

namespace wp {

class WaylandConnection;

class WaylandSeat {
public:
    // Listens to the connection's seat (none: no input) for events on surface.
    WaylandSeat(WaylandConnection& connection, wl_surface* surface);
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    void SetSurfaceSize(glm::ivec2 size) { input_.SetSurfaceSize(size); }
    std::vector<SDL_Event>& events() { return input_.events(); }
    std::optional<glm::vec2> pointer() const { return input_.pointer(); }

    // Called by the listeners.
    void Capabilities(std::uint32_t capabilities);
    void PointerEnter(wl_surface* surface, std::uint32_t serial, glm::vec2 at);
    void PointerLeave(wl_surface* surface);
    void PointerMotion(std::uint32_t timeMs, glm::vec2 at);
    void PointerButton(std::uint32_t timeMs, std::uint32_t button, bool pressed);
    void TouchDown(std::uint32_t timeMs, wl_surface* surface, std::int32_t id, glm::vec2 at);
    SeatInput& input() { return input_; }

private:
    void SetCursor(std::uint32_t serial);

    WaylandConnection& connection_;
    wl_surface* surface_;
    wl_pointer* wlPointer_ = nullptr;
    wl_touch* touch_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    bool pointerOver_ = false; // over our surface: motion and buttons are ours
    SeatInput input_;
};

} // namespace wp
