#include "desktop/screen/SettingsWindow.h"

#include "desktop/screen/ImGuiLayer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <glm/common.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wp {

namespace {

constexpr glm::ivec2 kPreferredSize{560, 780}; // window coordinates

// The window an input or window event is addressed to; nullopt for events of no window.
std::optional<Uint32> EventWindowId(const SDL_Event& event) {
    // Each union member is read only under its own event types. Types not listed, such as
    // SDL_QUIT, yield nullopt, so HandleEvent leaves them to the caller.
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return event.tfinger.windowID;
    default:
        return std::nullopt;
    }
}

// Keeps the GL context that was current before, and makes it current again on leaving.
class CurrentContextKept {
public:
    CurrentContextKept()
        : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
    // With no context current before, both values are null and this call simply releases the
    // current one.
    ~CurrentContextKept() { SDL_GL_MakeCurrent(window_, context_); }
    CurrentContextKept(const CurrentContextKept&) = delete;
    CurrentContextKept& operator=(const CurrentContextKept&) = delete;

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

} // namespace

SettingsWindow::SettingsWindow(WallpaperHost& host, SettingsScreenDevice device,
                               const SettingsScreenPage& page, glm::ivec2 centreOnPx,
                               glm::ivec2 centreOnSizePx)
    : screen_(host, device) {
    const CurrentContextKept kept;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // The desktop background asked SDL for a desktop-type window; this one is an ordinary
    // window, which window managers put above the others and give the focus.
    const char* typeHint = SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE);
    const std::optional<std::string> previousType =
        typeHint ? std::optional<std::string>(typeHint) : std::nullopt;
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_NORMAL");

    // A screen that fits on the monitor it opens on, with room around it.
    const glm::ivec2 room = glm::max(centreOnSizePx * 9 / 10, glm::ivec2(320, 400));
    const glm::ivec2 size = glm::min(kPreferredSize, room);
    const glm::ivec2 corner = centreOnPx + (centreOnSizePx - size) / 2;
    // A Wayland client cannot place its window, and a tiling compositor tiles it to the
    // whole screen unless it has one fixed size (its least and largest sizes equal), which
    // such compositors float at that size in the middle.
    const bool fixedSize = std::string_view(SDL_GetCurrentVideoDriver()) == "wayland";
    window_ = SDL_CreateWindow("Live wallpaper settings", corner.x, corner.y, size.x, size.y,
                               SDL_WINDOW_OPENGL | (fixedSize ? 0u : Uint32{SDL_WINDOW_RESIZABLE}) |
                                   SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, previousType ? previousType->c_str() : nullptr);
    if (!window_)
        throw std::runtime_error(std::string("cannot open the settings window: ") + SDL_GetError());
    id_ = SDL_GetWindowID(window_);
    fixedSize_ = fixedSize ? size : glm::ivec2(0);

    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        throw std::runtime_error("cannot create the settings window's OpenGL ES context: " + error);
    }
    // The wallpaper's loop paces both windows; a swap must not wait for vertical blank.
    SDL_GL_SetSwapInterval(0);
    imgui_ = std::make_unique<ImGuiLayer>(window_, context_, ImGuiLayer::FontPxFor(size.y));
    Open(page);
}

SettingsWindow::~SettingsWindow() {
    {
        // ImGui goes while its context is current and still exists; left to member destruction, it
        // would outlive both context and window.
        const CurrentContextKept kept;
        SDL_GL_MakeCurrent(window_, context_);
        imgui_.reset();
    }
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
}

void SettingsWindow::Open(const SettingsScreenPage& page) {
    screen_.Open(page);
    closed_ = false;
    SDL_ShowWindow(window_);
    if (fixedSize_.x > 0) {
        SDL_SetWindowMinimumSize(window_, fixedSize_.x, fixedSize_.y);
        SDL_SetWindowMaximumSize(window_, fixedSize_.x, fixedSize_.y);
    }
    SDL_RaiseWindow(window_);
}

bool SettingsWindow::HandleEvent(const SDL_Event& event) {
    const std::optional<Uint32> to = EventWindowId(event);
    if (!to || *to != id_)
        return false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        closed_ = true;
        screen_.Close();
        return true;
    }
    imgui_->ProcessEvent(event);
    return true;
}

void SettingsWindow::Draw() {
    if (!isOpen())
        return;
    const CurrentContextKept kept;
    SDL_GL_MakeCurrent(window_, context_);
    int width = 0, height = 0;
    // Pixels, which on high-DPI displays can exceed the window coordinates used for its size; the
    // viewport needs pixels.
    SDL_GL_GetDrawableSize(window_, &width, &height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0.035f, 0.04f, 0.06f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    imgui_->NewFrame();
    screen_.Draw();
    imgui_->Render();
    SDL_GL_SwapWindow(window_);
}

bool SettingsWindow::isOpen() const {
    return !closed_ && screen_.isOpen();
}

} // namespace wp
