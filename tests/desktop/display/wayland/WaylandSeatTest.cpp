#include "desktop/display/wayland/WaylandSeat.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace wp {
namespace {

// The compositor names buttons by their evdev codes; the window's input routing reads SDL's.
TEST(WaylandSeatTest, EvdevButtonsBecomeSdlButtons) {
    struct Case {
        std::uint32_t evdev;
        std::optional<std::uint8_t> sdl;
    };
    const Case cases[] = {
        {BTN_LEFT, SDL_BUTTON_LEFT},     {BTN_RIGHT, SDL_BUTTON_RIGHT},
        {BTN_MIDDLE, SDL_BUTTON_MIDDLE}, {BTN_SIDE, SDL_BUTTON_X1},
        {BTN_EXTRA, SDL_BUTTON_X2},      {BTN_FORWARD, std::nullopt},
        {BTN_TOUCH, std::nullopt},       {0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.evdev);
        EXPECT_EQ(WaylandSeat::SdlButton(c.evdev), c.sdl);
    }
}

} // namespace
} // namespace wp
