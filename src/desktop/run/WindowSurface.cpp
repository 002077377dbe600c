#include "desktop/run/WindowSurface.h"

#include "desktop/display/Sensors.h"
#include "desktop/display/Window.h"
#include "desktop/screen/SettingsScreenPages.h"

#include <stdexcept>
#include <string>
#include <thread>

namespace wp {

namespace {

// How often an open settings window redraws while the wallpaper is hidden.
constexpr int kSettingsRedrawMs = 33;

} // namespace

WindowSurface::WindowSurface(Window& window, Sensors& sensors, WallpaperHost& host, Input& input,
                             SettingsPlace settingsPlace)
    : window_(window), sensors_(sensors), screen_(host, {.tiltSensor = !sensors.usesPointer()}),
      beside_(host, {.tiltSensor = !sensors.usesPointer()}), input_(input),
      settingsPlace_(settingsPlace) {
    if (settingsPlace_ == SettingsPlace::Inside)
        imgui_.emplace(window.sdl(), SDL_GL_GetCurrentContext(),
                       ImGuiLayer::FontPxFor(window.size().y));
    // A descriptor that becomes readable while the loop sleeps in SDL ends the sleep with
    // this event.
    wakeEvent_ = SDL_RegisterEvents(1);
    if (wakeEvent_ != static_cast<Uint32>(-1)) {
        waker_.emplace([type = wakeEvent_] {
            SDL_Event event{};
            event.type = type;
            SDL_PushEvent(&event);
        });
    }
}

WindowSurface::~WindowSurface() = default;

void WindowSurface::TakeNews(SurfaceListener& listener) {
    if (woken_) {
        const SDL_Event event = *woken_;
        woken_.reset();
        HandleEvent(event, listener);
    }
    SDL_Event event;
    while (!quitting_ && SDL_PollEvent(&event))
        HandleEvent(event, listener);
}

bool WindowSurface::Seen(LoopClock::time_point, int) const {
    const Uint32 flags = SDL_GetWindowFlags(window_.sdl());
    return window_.visible() && (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

glm::ivec2 WindowSurface::drawablePx() const {
    return window_.drawableSize();
}

RunInput::Geometry WindowSurface::Geometry() const {
    return {window_.size(), window_.drawableSize()};
}

void WindowSurface::HandleEvent(const SDL_Event& event, SurfaceListener& listener) {
    window_.HandleVisibilityEvent(event);
    if (event.type == SDL_QUIT) {
        quitting_ = true;
        listener.Quit();
        return;
    }
    if (beside_.HandleEvent(event))
        return;
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window_.sdl())) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            quitting_ = true;
            listener.Quit();
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            listener.Resized(window_.drawableSize());
        }
    }
    // ImGui follows every event so that it is up to date when the screen opens; what it
    // takes counts only while the screen shows.
    const bool took = imgui_ && imgui_->ProcessEvent(event);
    if (input_.Handle(event, screen_.isOpen(), took, Geometry()) == RunInput::Outcome::CloseScreen)
        screen_.Close();
}

void WindowSurface::ReadSensors(Input& input, float frameSeconds) {
    SDL_SensorUpdate();
    std::optional<glm::vec2> pointer;
    if (SDL_GetMouseFocus() == window_.sdl()) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        pointer = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    }
    sensors_.Feed(input, pointer, glm::vec2(window_.size()), frameSeconds);
}

void WindowSurface::Present() {
    if (screen_.isOpen() && imgui_) {
        imgui_->NewFrame();
        screen_.Draw();
        imgui_->Render();
    }
    window_.SwapBuffers();
}

void WindowSurface::AfterFrame() {
    beside_.Draw();
}

bool WindowSurface::OpenSettings(std::string_view className) {
    if (settingsPlace_ == SettingsPlace::Beside) {
        // Drawn inside a background the screen would sit below every window.
        glm::ivec2 position, size;
        SDL_GetWindowPosition(window_.sdl(), &position.x, &position.y);
        SDL_GetWindowSize(window_.sdl(), &size.x, &size.y);
        return beside_.Open(className, position, size);
    }
    const SettingsScreenPage* page = FindSettingsScreenPage(className);
    if (page == nullptr)
        return false;
    screen_.Open(*page);
    return true;
}

bool WindowSurface::settingsOpen() const {
    return screen_.isOpen() || beside_.isOpen();
}

void WindowSurface::SetSettingsNotice(const std::string& notice) {
    screen_.SetNotice(notice);
    beside_.SetNotice(notice);
}

void WindowSurface::Wait(const LoopWait& wait) {
    if (wait.what == LoopWait::Until::Frame) {
        // The frame-rate target's deadline: events wait for the next pass.
        if (wait.until)
            std::this_thread::sleep_until(*wait.until);
        return;
    }
    // Nothing to draw: blocks in SDL until something happens (a window event, a control
    // request, an edit of the preference file, a power check that may end a battery pause).
    if (waker_) {
        wakeFds_.clear();
        for (const int fd : wait.readFds)
            wakeFds_.push_back({fd, POLLIN, 0});
        waker_->Arm(wakeFds_, wait.until);
    }
    SDL_Event event;
    // An open settings window keeps drawing while the wallpaper behind it sleeps.
    const int got =
        beside_.isOpen() ? SDL_WaitEventTimeout(&event, kSettingsRedrawMs) : SDL_WaitEvent(&event);
    if (waker_)
        waker_->Disarm();
    if (got != 0)
        woken_ = event;
    else if (!beside_.isOpen())
        throw std::runtime_error(std::string("cannot wait for window events: ") + SDL_GetError());
    beside_.Draw();
}

} // namespace wp
