// Dear ImGui over the wallpaper's window: the context, a calm dark style, a readable font
// sized to the window, SDL2 input through ImGui's own SDL2 backend, and drawing through
// ImGuiGles3. Needs the window's GL context current for its whole life.
#pragma once

#include "desktop/screen/ImGuiGles3.h"

#include <chrono>
#include <memory>
#include <vector>

struct SDL_Window;
struct ImGuiContext;
union SDL_Event;

namespace wp {

class ImGuiLayer {
public:
    // fontPx is the body text height in pixels.
    ImGuiLayer(SDL_Window* window, void* glContext, float fontPx);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    // Feeds an event to ImGui; true when ImGui takes it for itself (the pointer over a
    // window of it, or typing into a field), so the wallpaper must not see it.
    bool ProcessEvent(const SDL_Event& event);
    void NewFrame();
    // Draws what was built since NewFrame into the bound framebuffer.
    void Render();

    bool wantsMouse() const;
    bool wantsKeyboard() const;

    // A body text height that reads well on a window of this height, in pixels.
    static float FontPxFor(int windowHeightPx);

private:
    void ReleaseHeldBack();

    ImGuiContext* context_ = nullptr;
    std::unique_ptr<ImGuiGles3> renderer_;
    // ImGui reads the keys once a frame, so a key pressed and released between two frames (a
    // quick tap while the frames are slow) would never be seen pressed: while frames run,
    // such a release is held back to the frame after. Scancodes, each at most once.
    std::vector<int> pressedSinceFrame_;
    std::vector<int> heldBack_;
    std::chrono::steady_clock::time_point lastFrame_{};
};

} // namespace wp
