/*
 * Routes each SDL event to the wallpaper's input or to the settings screen, and records which
 * buttons, fingers and keys the wallpaper saw go down. Handle sorts events by kind, and the
 * handler for that kind converts the position or code. The records decide releases: one whose
 * press the wallpaper got goes there even when the screen claims it, and one whose press it never
 * got is not passed on.
 */
#include "desktop/display/RunInput.h"

#include "platform/touch/Input.h"

#include <SDL.h>

namespace wp {

glm::vec2 RunInput::WindowToEnginePx(glm::vec2 windowPoint, const Geometry& geometry) {
    glm::vec2 scale(1.0f);
    // A window without a size keeps scale 1, which avoids dividing by zero.
    if (geometry.windowSize.x > 0 && geometry.windowSize.y > 0)
        scale = glm::vec2(geometry.drawableSize) / glm::vec2(geometry.windowSize);
    // Scaled first, then flipped with the framebuffer's height: in an 800x600 window with
    // 1600x1200 pixels, (100, 50) becomes (200, 100), then (200, 1100).
    const glm::vec2 px = windowPoint * scale;
    return {px.x, static_cast<float>(geometry.drawableSize.y) - px.y};
}

// On a 1000x2000 framebuffer, (0.25, 0.25) becomes (250, 1500).
glm::vec2 RunInput::TouchToEnginePx(glm::vec2 normalised, glm::ivec2 drawableSize) {
    const glm::vec2 size(drawableSize);
    return {normalised.x * size.x, (1.0f - normalised.y) * size.y};
}

std::optional<int> RunInput::EngineMouseButton(std::uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return std::nullopt;
    }
}

std::optional<int> RunInput::EngineKeyCode(std::int32_t sdlKeycode) {
    switch (sdlKeycode) {
    case SDLK_ESCAPE:
        return keys::kEscape;
    case SDLK_MENU:
    case SDLK_APPLICATION: // what PC keyboards call their menu key
        return keys::kMenu;
    default:
        return std::nullopt;
    }
}

RunInput::Outcome RunInput::Handle(const SDL_Event& event, bool screenOpen, bool screenTook,
                                   const Geometry& geometry) {
    // A closed screen cannot take an event, whatever the caller reports.
    screenTook = screenTook && screenOpen;
    switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return Pointer(event, screenTook, geometry);
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        return Finger(event, screenTook, geometry);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return Key(event, screenOpen, screenTook);
    default:
        return Outcome::Ignored;
    }
}

RunInput::Outcome RunInput::Pointer(const SDL_Event& event, bool screenTook,
                                    const Geometry& geometry) {
    // SDL repeats touches as mouse events; the finger events already carry them.
    const Uint32 which = event.type == SDL_MOUSEMOTION ? event.motion.which : event.button.which;
    if (which == SDL_TOUCH_MOUSEID)
        return Outcome::Ignored;

    if (event.type == SDL_MOUSEMOTION) {
        // A drag that began on the wallpaper stays the wallpaper's over the screen too.
        if (screenTook && buttonsHeld_ == 0)
            return Outcome::ToScreen;
        input_->MouseMove(WindowToEnginePx(
            {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}, geometry));
        return Outcome::ToWallpaper;
    }

    const std::optional<int> button = EngineMouseButton(event.button.button);
    const glm::vec2 position = WindowToEnginePx(
        {static_cast<float>(event.button.x), static_cast<float>(event.button.y)}, geometry);
    // One bit for each engine button: right is 1, so its bit is 2. An unknown button gets no bit
    // and never counts as held.
    const std::uint32_t bit = button ? 1u << *button : 0u;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (screenTook)
            return Outcome::ToScreen;
        if (!button)
            return Outcome::Ignored;
        buttonsHeld_ |= bit;
        input_->MouseDown(*button, position);
        return Outcome::ToWallpaper;
    }
    // Tested before screenTook, so a drag that ends over the screen still releases its button in
    // the wallpaper.
    if (button && (buttonsHeld_ & bit)) {
        buttonsHeld_ &= ~bit;
        input_->MouseUp(*button, position);
        return Outcome::ToWallpaper;
    }
    return screenTook ? Outcome::ToScreen : Outcome::Ignored;
}

RunInput::Outcome RunInput::Finger(const SDL_Event& event, bool screenTook,
                                   const Geometry& geometry) {
    // Finger ids are paired with their device, so equal ids on two touch devices stay apart.
    const std::pair<std::int64_t, std::int64_t> key{event.tfinger.touchId, event.tfinger.fingerId};
    const glm::vec2 position =
        TouchToEnginePx({event.tfinger.x, event.tfinger.y}, geometry.drawableSize);
    const auto known = fingers_.find(key);

    if (event.type == SDL_FINGERDOWN) {
        if (screenTook)
            return Outcome::ToScreen;
        if (known != fingers_.end()) // a down without its up: the old touch ends first
            input_->TouchUp(known->second, position);
        std::set<int> used;
        for (const auto& [sdlFinger, id] : fingers_)
            used.insert(id);
        // Finds the lowest id not in use: with 0 and 2 down, the new finger gets 1.
        int id = 0;
        while (used.count(id))
            ++id;
        fingers_[key] = id;
        input_->TouchDown(id, position);
        return Outcome::ToWallpaper;
    }
    // A finger that went down on the screen has no entry, so its later motion and release never
    // reach the wallpaper.
    if (known == fingers_.end())
        return screenTook ? Outcome::ToScreen : Outcome::Ignored;
    // A known finger stays the wallpaper's even over the open screen. Its id becomes free again
    // only when it lifts.
    if (event.type == SDL_FINGERMOTION) {
        input_->TouchMove(known->second, position);
    } else {
        input_->TouchUp(known->second, position);
        fingers_.erase(known);
    }
    return Outcome::ToWallpaper;
}

RunInput::Outcome RunInput::Key(const SDL_Event& event, bool screenOpen, bool screenTook) {
    const std::optional<int> code = EngineKeyCode(event.key.keysym.sym);
    if (event.type == SDL_KEYDOWN) {
        // Comes before screenTook, so the screen cannot keep Escape for itself. The press is not
        // recorded in keysHeld_, so it gives the wallpaper no release to see later.
        if (screenOpen && code == keys::kEscape)
            return event.key.repeat ? Outcome::Ignored : Outcome::CloseScreen;
        if (screenTook)
            return Outcome::ToScreen;
        // A held key is held already; its repeats change nothing.
        if (!code || event.key.repeat || keysHeld_.count(*code))
            return Outcome::Ignored;
        keysHeld_.insert(*code);
        input_->KeyDown(*code);
        return Outcome::ToWallpaper;
    }
    // erase returns 1 only for a key the wallpaper holds, so the test also clears the record.
    if (code && keysHeld_.erase(*code)) {
        input_->KeyUp(*code);
        return Outcome::ToWallpaper;
    }
    return screenTook ? Outcome::ToScreen : Outcome::Ignored;
}

} // namespace wp
