// The seat's pointer and touch over the wallpaper's own surface, as the window's input
// events: each becomes the SDL event the window would have had (mouse button and motion in
// surface units, fingers normalised to 0..1), so RunInput routes them to the engine exactly
// as it does a window's. Knows no Wayland: WaylandSeat feeds it what concerns the surface.
#pragma once

#include <SDL_events.h>
#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace wp {

class SeatInput {
public:
    SeatInput() { events_.reserve(64); }

    // The surface's size in surface units, for normalising touch positions.
    void SetSurfaceSize(glm::ivec2 size) { surfaceSize_ = size; }
    // The events gathered since the last clear, oldest first; the storage is reused.
    std::vector<SDL_Event>& events() { return events_; }
    // The pointer over the surface in surface units, nullopt while it is elsewhere.
    std::optional<glm::vec2> pointer() const { return pointer_; }

    // Wayland's evdev button codes to SDL's (left 1, middle 2, right 3, side 4, extra 5).
    static std::optional<std::uint8_t> SdlButton(std::uint32_t evdevButton);

    // The pointer entered or moved over the surface, or left it.
    void PointerAt(std::uint32_t timeMs, glm::vec2 at);
    void PointerLeft() { pointer_.reset(); }
    // A button of the pointer; heard only while the pointer is over the surface.
    void PointerButton(std::uint32_t timeMs, std::uint32_t evdevButton, bool pressed);

    // A touch that began on the surface; its motion and end are followed wherever they go.
    void TouchDown(std::uint32_t timeMs, std::int32_t id, glm::vec2 at);
    void TouchMotion(std::uint32_t timeMs, std::int32_t id, glm::vec2 at);
    void TouchUp(std::uint32_t timeMs, std::int32_t id);
    // The compositor took the touches for a gesture of its own: each ends where it was.
    void TouchCancel();

private:
    SDL_Event Finger(Uint32 type, std::uint32_t timeMs, std::int32_t id, glm::vec2 at) const;

    glm::ivec2 surfaceSize_{0, 0};
    std::optional<glm::vec2> pointer_;
    std::map<std::int32_t, glm::vec2> fingers_; // touches that began on the surface
    std::vector<SDL_Event> events_;
};

} // namespace wp
