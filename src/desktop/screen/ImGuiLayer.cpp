/*
 * Ties one Dear ImGui context to one SDL window: the constructor creates the context, loads a
 * font, sets the style and starts the SDL2 backend and the GLES renderer, and the destructor takes
 * them down again. Per frame, events go in through ProcessEvent, then NewFrame opens the frame,
 * the caller builds its widgets, and Render closes the frame and draws it. ImGui keeps its current
 * context in a global, so the methods that talk to ImGui select context_ first, and it stays
 * selected for whatever runs after them.
 */
#include "desktop/screen/ImGuiLayer.h"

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

// The sizes are written for 16 px text and scaled at the end; colours not set here keep their
// value from StyleColorsDark.
void ApplyStyle(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = 12.0f;
    style.ChildRounding = 8.0f;
    style.FrameRounding = 6.0f;
    style.PopupRounding = 8.0f;
    style.GrabRounding = 6.0f;
    style.ScrollbarRounding = 8.0f;
    style.WindowBorderSize = 0.0f;
    style.FrameBorderSize = 0.0f;
    style.WindowPadding = {18, 16};
    style.FramePadding = {10, 6};
    style.ItemSpacing = {10, 8};
    style.ItemInnerSpacing = {8, 6};
    style.ScrollbarSize = 12.0f;
    style.GrabMinSize = 14.0f;

    ImVec4* c = style.Colors;
    const ImVec4 accent(0.42f, 0.62f, 1.00f, 1.00f);
    c[ImGuiCol_WindowBg] = {0.055f, 0.063f, 0.094f, 0.94f};
    c[ImGuiCol_PopupBg] = {0.08f, 0.09f, 0.13f, 0.98f};
    c[ImGuiCol_Border] = {1, 1, 1, 0.08f};
    c[ImGuiCol_Text] = {0.92f, 0.93f, 0.96f, 1};
    c[ImGuiCol_TextDisabled] = {0.55f, 0.58f, 0.66f, 1};
    c[ImGuiCol_FrameBg] = {1, 1, 1, 0.06f};
    c[ImGuiCol_FrameBgHovered] = {1, 1, 1, 0.10f};
    c[ImGuiCol_FrameBgActive] = {1, 1, 1, 0.14f};
    c[ImGuiCol_Button] = {1, 1, 1, 0.07f};
    c[ImGuiCol_ButtonHovered] = {accent.x, accent.y, accent.z, 0.35f};
    c[ImGuiCol_ButtonActive] = {accent.x, accent.y, accent.z, 0.55f};
    c[ImGuiCol_Header] = {accent.x, accent.y, accent.z, 0.28f};
    c[ImGuiCol_HeaderHovered] = {accent.x, accent.y, accent.z, 0.38f};
    c[ImGuiCol_HeaderActive] = {accent.x, accent.y, accent.z, 0.50f};
    c[ImGuiCol_CheckMark] = accent;
    c[ImGuiCol_SliderGrab] = accent;
    c[ImGuiCol_SliderGrabActive] = {0.60f, 0.75f, 1.0f, 1};
    c[ImGuiCol_Separator] = {1, 1, 1, 0.10f};
    c[ImGuiCol_ScrollbarBg] = {0, 0, 0, 0};
    c[ImGuiCol_ScrollbarGrab] = {1, 1, 1, 0.14f};
    c[ImGuiCol_ScrollbarGrabHovered] = {1, 1, 1, 0.22f};
    c[ImGuiCol_ScrollbarGrabActive] = {1, 1, 1, 0.30f};
    c[ImGuiCol_ModalWindowDimBg] = {0, 0, 0, 0.55f};
    // Has to come last, since it multiplies the sizes stored so far: with 24 px text the scale is
    // 1.5 and the 18 by 16 window padding becomes 27 by 24.
    style.ScaleAllSizes(scale);
}

} // namespace

// One 55th of the height, held between 15 and 30: 1080 gives about 19.6, 720 would give 13.1 and
// is raised to 15, and from 1650 up it stays at 30.
float ImGuiLayer::FontPxFor(int windowHeightPx) {
    return std::clamp(static_cast<float>(windowHeightPx) / 55.0f, 15.0f, 30.0f);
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
    // With keyboard navigation on, ImGui also wants the keyboard while one of its windows has
    // navigation focus, not just during typing, which widens what ProcessEvent claims.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    ImFont* font = nullptr;
    for (const char* path : kFontPaths) {
        // With an error code, a lookup that fails counts as "not there" instead of throwing.
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            font = io.Fonts->AddFontFromFileTTF(path, fontPx);
            if (font)
                break;
        }
    }
    if (!font) {
        ImFontConfig config;
        // The built-in font is drawn on a 13 px grid, so only whole multiples keep its pixels
        // even: 18 px becomes 13 and 24 px becomes 26.
        config.SizePixels = std::max(13.0f, std::round(fontPx / 13.0f) * 13.0f);
        io.Fonts->AddFontDefault(&config);
    }
    ApplyStyle(fontPx / 16.0f);

    ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    // Built after the fonts are added, because its constructor uploads the atlas; a font added
    // later would be missing from that texture.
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

// The backend sees each event, but the answer comes from flags ImGui works out in NewFrame, so it
// reflects the latest frame. Types outside the two groups, such as window events, are never
// claimed.
bool ImGuiLayer::ProcessEvent(const SDL_Event& event) {
    ImGui::SetCurrentContext(context_);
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
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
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
