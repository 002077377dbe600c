// The settings screen in an ordinary top-level window of its own, for when the wallpaper is
// the desktop background (where windows drawn inside the wallpaper would sit below every
// other window). Its own SDL window, GL ES context and ImGui; display-neutral SDL, so every
// background (X11, Wayland) opens the same one.
#pragma once

#include "desktop/screen/SettingsScreen.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <utility>

struct SDL_Window;
union SDL_Event;

namespace wp {

class ImGuiLayer;
class WallpaperHost;
struct SettingsScreenPage;

class SettingsWindow {
public:
    // Opens a window showing page, centred on the rectangle (desktop pixels, e.g. the
    // wallpaper's monitor), raised above the other windows. Leaves the GL context it
    // found current. Throws std::runtime_error when SDL cannot make the window or context.
    SettingsWindow(WallpaperHost& host, SettingsScreenDevice device, const SettingsScreenPage& page,
                   glm::ivec2 centreOnPx, glm::ivec2 centreOnSizePx);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Switches to page and raises the window again.
    void Open(const SettingsScreenPage& page);

    // A message on top of every page, as SettingsScreen::SetNotice.
    void SetNotice(std::string text) { screen_.SetNotice(std::move(text)); }

    // True when the event belongs to this window (it is consumed here). Closing the window
    // or Escape closes the screen.
    bool HandleEvent(const SDL_Event& event);

    // Draws one frame of the screen into its window and swaps; then makes current the GL
    // context that was current before.
    void Draw();

    // False once the user closed it: the owner destroys it then.
    bool isOpen() const;

    // The window's SDL id (what its events carry).
    unsigned id() const { return id_; }

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr; // SDL_GLContext
    unsigned id_ = 0;
    std::unique_ptr<ImGuiLayer> imgui_;
    SettingsScreen screen_;
    bool closed_ = false;
    glm::ivec2 fixedSize_{0, 0};
};

} // namespace wp
