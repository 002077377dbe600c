/*
 * Turns pointer and touch reports into SDL events, appended to events_ in the order they come. Two
 * pieces of state decide what gets through: pointer_, without which a button is dropped, and
 * fingers_, which admits motion and end only for a touch whose down came first.
 */
#include "desktop/display/wayland/SeatInput.h"

#include <glm/common.hpp>
#include <linux/input-event-codes.h>

#include <cmath>

namespace wp {

namespace {

// SDL's device id for the touches made here: one touch screen.
constexpr Sint64 kTouchDevice = 1;

} // namespace

std::optional<std::uint8_t> SeatInput::SdlButton(std::uint32_t evdevButton) {
    switch (evdevButton) {
    case BTN_LEFT:
        return SDL_BUTTON_LEFT;
    case BTN_MIDDLE:
        return SDL_BUTTON_MIDDLE;
    case BTN_RIGHT:
        return SDL_BUTTON_RIGHT;
    case BTN_SIDE:
        return SDL_BUTTON_X1;
    case BTN_EXTRA:
        return SDL_BUTTON_X2;
    default:
        return std::nullopt;
    }
}

void SeatInput::PointerAt(std::uint32_t timeMs, glm::vec2 at) {
    pointer_ = at;
    SDL_Event event{};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.timestamp = timeMs;
    // SDL's mouse positions are whole numbers, so 10.5 becomes 11; pointer_ keeps the fraction.
    event.motion.x = static_cast<Sint32>(std::lround(at.x));
    event.motion.y = static_cast<Sint32>(std::lround(at.y));
    events_.push_back(event);
}

void SeatInput::PointerButton(std::uint32_t timeMs, std::uint32_t evdevButton, bool pressed) {
    const std::optional<std::uint8_t> sdl = SdlButton(evdevButton);
    // A button report brings no position, so the event borrows pointer_'s.
    if (!sdl || !pointer_)
        return;
    SDL_Event event{};
    event.button.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.timestamp = timeMs;
    event.button.button = *sdl;
    event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = static_cast<Sint32>(std::lround(pointer_->x));
    event.button.y = static_cast<Sint32>(std::lround(pointer_->y));
    events_.push_back(event);
}

SDL_Event SeatInput::Finger(Uint32 type, std::uint32_t timeMs, std::int32_t id,
                            glm::vec2 at) const {
    SDL_Event event{};
    event.tfinger.type = type;
    event.tfinger.timestamp = timeMs;
    event.tfinger.touchId = kTouchDevice;
    event.tfinger.fingerId = id;
    // At least 1 a side, so a size not yet set cannot divide by zero. On a surface 1920 wide, x
    // 960 gives 0.5; a finger dragged past the edge gives a value outside 0..1.
    const glm::vec2 size = glm::max(glm::vec2(surfaceSize_), glm::vec2(1.0f));
    event.tfinger.x = at.x / size.x;
    event.tfinger.y = at.y / size.y;
    event.tfinger.pressure = 1.0f;
    return event;
}

void SeatInput::TouchDown(std::uint32_t timeMs, std::int32_t id, glm::vec2 at) {
    fingers_[id] = at;
    events_.push_back(Finger(SDL_FINGERDOWN, timeMs, id, at));
}

void SeatInput::TouchMotion(std::uint32_t timeMs, std::int32_t id, glm::vec2 at) {
    const auto it = fingers_.find(id);
    if (it == fingers_.end())
        return;
    it->second = at;
    events_.push_back(Finger(SDL_FINGERMOTION, timeMs, id, at));
}

void SeatInput::TouchUp(std::uint32_t timeMs, std::int32_t id) {
    const auto it = fingers_.find(id);
    if (it == fingers_.end())
        return;
    // The end comes without a position, so the last one stored is sent, before the erase drops it.
    events_.push_back(Finger(SDL_FINGERUP, timeMs, id, it->second));
    fingers_.erase(it);
}

void SeatInput::TouchCancel() {
    // Goes by ascending id, with timestamp 0 because a cancel brings no time.
    for (const auto& [id, at] : fingers_)
        events_.push_back(Finger(SDL_FINGERUP, 0, id, at));
    fingers_.clear();
}

} // namespace wp
