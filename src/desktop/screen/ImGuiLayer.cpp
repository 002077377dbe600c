#include "desktop/screen/ImGuiLayer.h"

#include "desktop/screen/ImGuiTheme.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace wp {

namespace {

// A clear sans-serif when the system has one; ImGui's own pixel font otherwise.
constexpr const char* kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

} // namespace

float ImGuiLayer::FontPxFor(int windowHeightPx) {
    return ImGuiThemeFontPx(windowHeightPx);
}

ImGuiLayer::ImGuiLayer(SDL_Window* window, void* glContext, float fontPx) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    // A second window (the settings window beside the wallpaper's) has a context of its
    // own; every call below goes to this layer's.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the screen lays itself out; nothing to remember
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    ImFont* font = nullptr;
    for (const char* path : kFontPaths) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            font = io.Fonts->AddFontFromFileTTF(path, fontPx);
            if (font)
                break;
        }
    }
    if (!font) {
        ImFontConfig config;
        config.SizePixels = std::max(13.0f, std::round(fontPx / 13.0f) * 13.0f);
        io.Fonts->AddFontDefault(&config);
    }
    ApplyImGuiTheme(fontPx / 16.0f);

    ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    renderer_ = std::make_unique<ImGuiGles3>();
}

// The renderer and the backend go while their context still exists. Destroying the current context
// leaves none selected, so other ImGui code must select its own before it goes on.
ImGuiLayer::~ImGuiLayer() {
    ImGui::SetCurrentContext(context_);
    renderer_.reset();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
}

namespace {

// Frames this close together run; a release held back for the next one is not kept long.
constexpr std::chrono::milliseconds kFramesRun{250};

void AddOnce(std::vector<int>& scancodes, int scancode) {
    if (std::find(scancodes.begin(), scancodes.end(), scancode) == scancodes.end())
        scancodes.push_back(scancode);
}

} // namespace

bool ImGuiLayer::ProcessEvent(const SDL_Event& event) {
    ImGui::SetCurrentContext(context_);
    if (event.type == SDL_KEYDOWN) {
        AddOnce(pressedSinceFrame_, event.key.keysym.scancode);
    } else if (event.type == SDL_KEYUP &&
               std::find(pressedSinceFrame_.begin(), pressedSinceFrame_.end(),
                         event.key.keysym.scancode) != pressedSinceFrame_.end() &&
               std::chrono::steady_clock::now() - lastFrame_ < kFramesRun) {
        AddOnce(heldBack_, event.key.keysym.scancode);
        return ImGui::GetIO().WantCaptureKeyboard;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return io.WantCaptureKeyboard;
    default:
        return false;
    }
}

void ImGuiLayer::NewFrame() {
    ImGui::SetCurrentContext(context_);
    const auto now = std::chrono::steady_clock::now();
    // Released long ago (the frames stopped meanwhile): no press for this frame to see.
    if (now - lastFrame_ >= kFramesRun)
        ReleaseHeldBack();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    lastFrame_ = now;
    // This frame sees the keys pressed since the last one; the next sees them released.
    pressedSinceFrame_.clear();
    ReleaseHeldBack();
}

void ImGuiLayer::ReleaseHeldBack() {
    for (const int scancode : heldBack_) {
        SDL_Event up{};
        up.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        up.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        up.key.keysym.sym = SDL_GetKeyFromScancode(up.key.keysym.scancode);
        ImGui_ImplSDL2_ProcessEvent(&up);
    }
    heldBack_.clear();
}

// Must follow NewFrame. The draw data belongs to ImGui and holds only until the next NewFrame, so
// it is drawn at once.
void ImGuiLayer::Render() {
    ImGui::SetCurrentContext(context_);
    ImGui::Render();
    renderer_->Render(*ImGui::GetDrawData());
}

bool ImGuiLayer::wantsMouse() const {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO().WantCaptureMouse;
}

bool ImGuiLayer::wantsKeyboard() const {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO().WantCaptureKeyboard;
}

} // namespace wp
