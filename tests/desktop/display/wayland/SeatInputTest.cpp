#include "desktop/display/wayland/SeatInput.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cmath>
#include <vector>

namespace wp {
namespace {

// The compositor names buttons by their evdev codes; the window's input routing reads SDL's.
TEST(SeatInputTest, EvdevButtonsBecomeSdlButtons) {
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
        EXPECT_EQ(SeatInput::SdlButton(c.evdev), c.sdl);
    }
}

// A click is where the pointer last was, in surface units; buttons while the pointer is
// elsewhere (over a window) are not the wallpaper's.
TEST(SeatInputTest, AClickLandsWhereThePointerIsAndOnlyOverTheSurface) {
    SeatInput input;
    input.PointerButton(1, BTN_LEFT, true); // never entered
    EXPECT_TRUE(input.events().empty());

    input.PointerAt(2, {100.4f, 50.6f});
    input.PointerButton(3, BTN_LEFT, true);
    input.PointerButton(4, BTN_LEFT, false);
    input.PointerButton(5, BTN_FORWARD, true); // a button SDL has no number for
    input.PointerLeft();
    input.PointerButton(6, BTN_RIGHT, true);
    EXPECT_FALSE(input.pointer());

    const std::vector<SDL_Event>& events = input.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, SDL_MOUSEMOTION);
    EXPECT_EQ(events[0].motion.x, 100);
    EXPECT_EQ(events[0].motion.y, 51);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].button.type, i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
        EXPECT_EQ(events[i].button.button, SDL_BUTTON_LEFT);
        EXPECT_EQ(events[i].button.x, 100);
        EXPECT_EQ(events[i].button.y, 51);
        EXPECT_EQ(events[i].button.timestamp, static_cast<Uint32>(i + 2));
    }
}

// Fingers become SDL's normalised touches, which RunInput turns into engine pixels; a touch
// ends where it last was, and a cancelled gesture ends every touch, so no finger stays down.
TEST(SeatInputTest, TouchesAreNormalisedAndAlwaysEnd) {
    SeatInput input;
    input.SetSurfaceSize({800, 400});
    input.TouchDown(10, 3, {200, 100});
    input.TouchMotion(11, 3, {400, 300});
    input.TouchMotion(12, 9, {1, 1}); // began elsewhere: not ours
    input.TouchUp(13, 9);
    input.TouchUp(14, 3);
    input.TouchDown(15, 4, {800, 0});
    input.TouchDown(16, 5, {0, 400});
    input.TouchCancel();
    input.TouchUp(17, 4); // already ended by the cancel

    struct Expected {
        Uint32 type;
        Sint64 finger;
        float x, y;
    };
    const Expected expected[] = {
        {SDL_FINGERDOWN, 3, 0.25f, 0.25f}, {SDL_FINGERMOTION, 3, 0.5f, 0.75f},
        {SDL_FINGERUP, 3, 0.5f, 0.75f},    {SDL_FINGERDOWN, 4, 1.0f, 0.0f},
        {SDL_FINGERDOWN, 5, 0.0f, 1.0f},   {SDL_FINGERUP, 4, 1.0f, 0.0f},
        {SDL_FINGERUP, 5, 0.0f, 1.0f},
    };
    const std::vector<SDL_Event>& events = input.events();
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].tfinger.type, expected[i].type);
        EXPECT_EQ(events[i].tfinger.fingerId, expected[i].finger);
        EXPECT_FLOAT_EQ(events[i].tfinger.x, expected[i].x);
        EXPECT_FLOAT_EQ(events[i].tfinger.y, expected[i].y);
    }
}

// Before the first configure the surface has no size; a touch then must not divide by zero.
TEST(SeatInputTest, ATouchBeforeTheSurfaceHasASizeStaysFinite) {
    SeatInput input;
    input.TouchDown(1, 0, {5, 5});
    ASSERT_EQ(input.events().size(), 1u);
    EXPECT_TRUE(std::isfinite(input.events()[0].tfinger.x));
    EXPECT_TRUE(std::isfinite(input.events()[0].tfinger.y));
}

} // namespace
} // namespace wp
