/*
 * Checks how SDL events become input for the wallpaper, first through the static conversions and
 * then through the stateful routing. The conversion tests feed tables of positions, keys and
 * buttons and compare exact results. The routing tests build SDL events, pass them through the
 * fixture's Send to one router, and look both at the returned Outcome and at what the shared Input
 * then holds. State carries over from event to event within a test, so the order of presses,
 * moves, releases and BeginFrame calls matters.
 */
#include "desktop/display/RunInput.h"

#include "platform/touch/Input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>

namespace wp {
namespace {

// A 540x960 window drawn at twice the density, as on a high-density display.
const RunInput::Geometry kHiDpi{{540, 960}, {1080, 1920}};

// The engine counts y upwards from the bottom edge, SDL downwards from the top. With 1920 pixels
// over 960 window units the scale is 2, so window y 200 becomes 400 and then 1920 - 400 = 1520. A
// touch is a fraction of the surface: 0.25 of 1920 is 480, which flips to 1440.
TEST(RunInputTest, WindowAndTouchPositionsBecomeEnginePixelsFromBottomLeft) {
    struct Case {
        glm::vec2 window;
        glm::vec2 engine;
    };
    const Case window[] = {
        {{0, 0}, {0, 1920}},       // top left
        {{540, 960}, {1080, 0}},   // bottom right
        {{100, 200}, {200, 1520}}, // scaled, then flipped
    };
    for (const Case& c : window) {
        SCOPED_TRACE(testing::Message() << c.window.x << "," << c.window.y);
        const glm::vec2 px = RunInput::WindowToEnginePx(c.window, kHiDpi);
        EXPECT_FLOAT_EQ(px.x, c.engine.x);
        EXPECT_FLOAT_EQ(px.y, c.engine.y);
    }
    const glm::vec2 touch = RunInput::TouchToEnginePx({0.25f, 0.25f}, {1080, 1920});
    EXPECT_FLOAT_EQ(touch.x, 270.0f);
    EXPECT_FLOAT_EQ(touch.y, 1440.0f);
}

// An empty optional means the engine has no code for that key or button. Two SDL keys share the
// menu code. Buttons are not simply shifted by one: SDL numbers middle 2 and right 3, while the
// engine has right 1 and middle 2.
TEST(RunInputTest, KeysAndButtonsMapToTheEnginesCodes) {
    struct KeyCase {
        SDL_Keycode sdl;
        std::optional<int> engine;
    };
    const KeyCase keyCases[] = {
        {SDLK_ESCAPE, keys::kEscape}, {SDLK_MENU, keys::kMenu}, {SDLK_APPLICATION, keys::kMenu},
        {SDLK_AC_BACK, std::nullopt}, {SDLK_a, std::nullopt},   {SDLK_RETURN, std::nullopt},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sdl));
        EXPECT_EQ(RunInput::EngineKeyCode(c.sdl), c.engine);
    }
    struct ButtonCase {
        std::uint8_t sdl;
        std::optional<int> engine;
    };
    const ButtonCase buttonCases[] = {
        {SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2},
        {SDL_BUTTON_X1, 3},   {SDL_BUTTON_X2, 4},    {0, std::nullopt},
    };
    for (const ButtonCase& c : buttonCases) {
        // Cast to int so the trace prints a number; a uint8_t would print as a character.
        SCOPED_TRACE(static_cast<int>(c.sdl));
        EXPECT_EQ(RunInput::EngineMouseButton(c.sdl), c.engine);
    }
}

// SDL_Event is a union, so the type decides whether the motion or the button part is filled; a
// motion ignores the button argument. Positions are window units with y down. Passing
// SDL_TOUCH_MOUSEID as which marks an event SDL made up from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// x and y are fractions from 0 to 1, not pixels, and the finger number is SDL's own, which the
// router replaces with a small id.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// The router is built on input, so input has to be declared first: members are constructed in
// declaration order. Each test gets a fresh pair, so no held button or finger leaks into the next.
class RunInputRouting : public testing::Test {
protected:
    // The defaults stand for a closed screen that took nothing. The geometry is always kHiDpi, so
    // window positions double on their way to the engine.
    RunInput::Outcome Send(const SDL_Event& e, bool open = false, bool took = false) {
        return router.Handle(e, open, took, kHiDpi);
    }

    Input input;
    RunInput router{input};
};

TEST_F(RunInputRouting, APressOnTheWallpaperIsReleasedThereEvenWhenTheScreenTakesTheRelease) {
    // The tap that opens the screen: down on the wallpaper, up over the panel.
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200)), RunInput::Outcome::ToWallpaper);
    input.BeginFrame();
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_FLOAT_EQ(input.mousePosition().y, 1520.0f);
    // The screen is open and claims these events, yet they go to the wallpaper because the press
    // began there. Without that the engine would keep button 0 held for good. The x read below is
    // 110 * 2 = 220.
    EXPECT_EQ(Send(Mouse(SDL_MOUSEMOTION, 110, 200), true, true), RunInput::Outcome::ToWallpaper);
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONUP, 110, 200), true, true), RunInput::Outcome::ToWallpaper);
    input.BeginFrame();
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_FLOAT_EQ(input.mousePosition().x, 220.0f);

    // Now the panel owns the pointer: a new press and its moves stay with it.
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 120, 200), true, true), RunInput::Outcome::ToScreen);
    EXPECT_EQ(Send(Mouse(SDL_MOUSEMOTION, 130, 200), true, true), RunInput::Outcome::ToScreen);
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONUP, 130, 200), true, true), RunInput::Outcome::ToScreen);
    input.BeginFrame();
    EXPECT_FALSE(input.GetMouseButtonDown(0));
    // Still 220, not 130 * 2 = 260: moves that belong to the panel leave the engine's pointer
    // alone.
    EXPECT_FLOAT_EQ(input.mousePosition().x, 220.0f);
}

TEST_F(RunInputRouting, WhatTheScreenTakesCountsOnlyWhileItIsOpen) {
    // ImGui's last answer outlives the screen; a closed screen takes nothing.
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10), false, true),
              RunInput::Outcome::ToWallpaper);
    EXPECT_EQ(Send(Key(SDL_KEYDOWN, SDLK_MENU), false, true), RunInput::Outcome::ToWallpaper);
    input.BeginFrame();
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_TRUE(input.GetKeyDown(keys::kMenu));
}

TEST_F(RunInputRouting, EscapeClosesTheOpenScreenAndOtherwiseReachesTheWallpaper) {
    // Escape closes the screen even though the screen did not claim the key. Its release is then
    // ignored, since the wallpaper never saw the press.
    EXPECT_EQ(Send(Key(SDL_KEYDOWN, SDLK_ESCAPE), true, false), RunInput::Outcome::CloseScreen);
    EXPECT_EQ(Send(Key(SDL_KEYUP, SDLK_ESCAPE), true, false), RunInput::Outcome::Ignored);
    input.BeginFrame();
    EXPECT_FALSE(input.GetKeyDown(keys::kEscape));

    EXPECT_EQ(Send(Key(SDL_KEYDOWN, SDLK_ESCAPE)), RunInput::Outcome::ToWallpaper);
    // A key repeat is not a second press, and a key without an engine code goes nowhere.
    EXPECT_EQ(Send(Key(SDL_KEYDOWN, SDLK_ESCAPE, true)), RunInput::Outcome::Ignored);
    EXPECT_EQ(Send(Key(SDL_KEYDOWN, SDLK_a)), RunInput::Outcome::Ignored);
    input.BeginFrame();
    EXPECT_TRUE(input.GetKeyDown(keys::kEscape));
    // Held into a frame where the screen has opened: the release still arrives.
    EXPECT_EQ(Send(Key(SDL_KEYUP, SDLK_ESCAPE), true, true), RunInput::Outcome::ToWallpaper);
    input.BeginFrame();
    EXPECT_FALSE(input.GetKey(keys::kEscape));
}

TEST_F(RunInputRouting, FingersGetTheLowestFreeIdsAndTouchMiceAreDropped) {
    EXPECT_EQ(Send(Finger(SDL_FINGERDOWN, 1001, 0.5f, 0.5f)), RunInput::Outcome::ToWallpaper);
    EXPECT_EQ(Send(Finger(SDL_FINGERDOWN, 1002, 0.25f, 0.75f)), RunInput::Outcome::ToWallpaper);
    // SDL's mouse copy of a touch would count as a second tap.
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 270, 480, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)),
              RunInput::Outcome::Ignored);
    input.BeginFrame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).fingerId, 0);
    EXPECT_EQ(input.GetTouch(1).fingerId, 1);
    // 0.25 * 1080 = 270, and 0.75 * 1920 = 1440 from the top is 480 from the bottom.
    EXPECT_FLOAT_EQ(input.GetTouch(1).position.x, 270.0f);
    EXPECT_FLOAT_EQ(input.GetTouch(1).position.y, 480.0f);
    EXPECT_FALSE(input.GetMouseButtonDown(0));

    // The first finger lifts over the open screen; its id is free for the next one.
    EXPECT_EQ(Send(Finger(SDL_FINGERUP, 1001, 0.5f, 0.5f), true, true),
              RunInput::Outcome::ToWallpaper);
    // A frame passes between the lift and the next press, so the ended touch is gone by the time
    // two touches are counted below.
    input.BeginFrame();
    EXPECT_EQ(Send(Finger(SDL_FINGERDOWN, 1003, 0.1f, 0.1f)), RunInput::Outcome::ToWallpaper);
    input.BeginFrame();
    ASSERT_EQ(input.touchCount(), 2);
    // Touches are listed in order of arrival, not by id: the older finger 1002 keeps id 1 at index
    // 0, and the new one reuses id 0 at index 1. An id must not be used as an index.
    EXPECT_EQ(input.GetTouch(0).fingerId, 1);
    EXPECT_EQ(input.GetTouch(1).fingerId, 0);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
}

} // namespace
} // namespace wp
