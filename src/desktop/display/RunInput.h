// The window's input events for the wallpaper: SDL's mouse, touch and key events become the
// engine's input (pixels with the origin bottom left, the engine's button numbers and key
// codes), unless the settings screen takes them. A press that reached the wallpaper always
// sees its release there too, so no button, finger or key is left held.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

union SDL_Event;

namespace wp {

class Input;

class RunInput {
public:
    // Where the window's coordinates meet the engine's pixels.
    struct Geometry {
        glm::ivec2 windowSize{0, 0};   // SDL window coordinates (mouse events)
        glm::ivec2 drawableSize{0, 0}; // framebuffer pixels (the engine's screen)
    };

    // What one event was.
    enum class Outcome {
        Ignored,     // not input, a repeat, or a key the wallpaper does not read
        ToWallpaper, // given to the engine's input
        ToScreen,    // the open settings screen took it
        CloseScreen, // Escape while the settings screen is open: close it
    };

    explicit RunInput(Input& input) : input_(&input) {}

    // screenOpen: the settings screen shows; screenTook: it took this event for itself.
    Outcome Handle(const SDL_Event& event, bool screenOpen, bool screenTook,
                   const Geometry& geometry);

    // SDL window coordinates (origin top left) to engine pixels (origin bottom left),
    // scaled to the framebuffer on high-density displays.
    static glm::vec2 WindowToEnginePx(glm::vec2 windowPoint, const Geometry& geometry);
    // SDL's normalised touch position (0..1, origin top left) to engine pixels.
    static glm::vec2 TouchToEnginePx(glm::vec2 normalised, glm::ivec2 drawableSize);
    // SDL's buttons (1 left, 2 middle, 3 right, 4 and 5 extra) to the engine's (0 left,
    // 1 right, 2 middle, 3 and 4 extra).
    static std::optional<int> EngineMouseButton(std::uint8_t sdlButton);
    // Escape and Menu (or the Application key that stands for it) to the engine's codes;
    // nullopt for every other key.
    static std::optional<int> EngineKeyCode(std::int32_t sdlKeycode);

private:
    Outcome Pointer(const SDL_Event& event, bool screenTook, const Geometry& geometry);
    Outcome Finger(const SDL_Event& event, bool screenTook, const Geometry& geometry);
    Outcome Key(const SDL_Event& event, bool screenOpen, bool screenTook);

    Input* input_;
    std::uint32_t buttonsHeld_ = 0; // engine buttons the wallpaper saw go down
    // SDL's (touch device, finger) to the engine's finger id: the lowest free, as a phone
    // numbers its fingers.
    std::map<std::pair<std::int64_t, std::int64_t>, int> fingers_;
    std::set<int> keysHeld_; // engine key codes the wallpaper saw go down
};

} // namespace wp
