// The seat's pointer and touch screen over the wallpaper's own surface, as the window's
// input events: each becomes the SDL event the window would have had (mouse button and
// motion in surface units, fingers normalised to 0..1), so RunInput routes them to the
// engine exactly as it does a window's. Shows the cursor theme's arrow over the background.
#pragma once

#include <SDL_events.h>
#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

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

    // The surface's size in surface units, for normalising touch positions.
    void SetSurfaceSize(glm::ivec2 size) { surfaceSize_ = size; }
    // The events gathered since the last call, oldest first; the storage is reused.
    std::vector<SDL_Event>& events() { return events_; }
    // The pointer over the surface in surface units, nullopt while it is elsewhere.
    std::optional<glm::vec2> pointer() const { return pointer_; }

    // Wayland's evdev button codes to SDL's (left 1, middle 2, right 3, side 4, extra 5).
    static std::optional<std::uint8_t> SdlButton(std::uint32_t evdevButton);

    // Called by the listeners.
    void Capabilities(std::uint32_t capabilities);
    void PointerEnter(wl_surface* surface, std::uint32_t serial, glm::vec2 at);
    void PointerLeave(wl_surface* surface);
    void PointerMotion(std::uint32_t timeMs, glm::vec2 at);
    void PointerButton(std::uint32_t timeMs, std::uint32_t button, bool pressed);
    void TouchDown(std::uint32_t timeMs, wl_surface* surface, std::int32_t id, glm::vec2 at);
    void TouchUp(std::uint32_t timeMs, std::int32_t id);
    void TouchMotion(std::uint32_t timeMs, std::int32_t id, glm::vec2 at);
    void TouchCancel();

private:
    void SetCursor(std::uint32_t serial);
    SDL_Event Finger(Uint32 type, std::uint32_t timeMs, std::int32_t id, glm::vec2 at) const;

    WaylandConnection& connection_;
    wl_surface* surface_;
    wl_pointer* wlPointer_ = nullptr;
    wl_touch* touch_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    glm::ivec2 surfaceSize_{0, 0};
    std::optional<glm::vec2> pointer_;
    std::map<std::int32_t, glm::vec2> fingers_; // touches that began on the surface
    std::vector<SDL_Event> events_;
};

} // namespace wp
