#include "web/WebSurface.h"

#include "desktop/screen/ImGuiGles3.h"
#include "desktop/screen/ImGuiTheme.h"
#include "desktop/screen/SettingsScreenPages.h"
#include "platform/touch/DeviceTilt.h"
#include "platform/touch/Input.h"
#include "render/GlApi.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace wp {

namespace {

// The page's side (index.html): the device's motion, and the news of a drawn frame (which
// the page's capture for hosts and tests reads while the drawing buffer holds it).
// clang-format off
EM_JS(int, wp_motion_read, (float* out), {
    const m = Module.wpMotion;
    if (!m || !m.gravity) return 0;
    HEAPF32[(out >> 2) + 0] = m.gravity[0];
    HEAPF32[(out >> 2) + 1] = m.gravity[1];
    HEAPF32[(out >> 2) + 2] = m.gravity[2];
    return 1;
});
EM_JS(void, wp_frame_drawn, (int frames), {
    Module.wpFrameDrawn(frames);
});
// Whether the device likely has motion sensors (a touch screen with the motion event): the
// tilt settings are worded for the pointer otherwise.
EM_JS(int, wp_has_motion_sensor, (), {
    return window.DeviceMotionEvent && navigator.maxTouchPoints > 0 ? 1 : 0;
});
// clang-format on

// The browser's mouse buttons (0 left, 1 middle, 2 right) to the engine's (0 left,
// 1 right, 2 middle).
int EngineButton(int domButton) {
    return domButton == 1 ? 2 : domButton == 2 ? 1 : domButton;
}

} // namespace

WebSurface::WebSurface(WallpaperHost& host)
    : screen_(host, {.tiltSensor = wp_has_motion_sensor() != 0}) {
    MeasureDrawablePx();
    IMGUI_CHECKVERSION();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the screen lays itself out; nothing to remember
    io.LogFilename = nullptr;
    // Sized for the page's height in CSS pixels, drawn at the device's pixel ratio. The page
    // has no font files: ImGui's own, at a whole multiple of its size.
    const float fontPx = ImGuiThemeFontPx(static_cast<int>(cssSize_.y)) * pixelRatio_;
    ImFontConfig config;
    config.SizePixels = std::max(13.0f, std::round(fontPx / 13.0f) * 13.0f);
    io.Fonts->AddFontDefault(&config);
    ApplyImGuiTheme(config.SizePixels / 16.0f);
    RestartDrawing();
}

WebSurface::~WebSurface() {
    ImGui::SetCurrentContext(imgui_);
    imguiGl_.reset();
    ImGui::DestroyContext(imgui_);
}

void WebSurface::RestartDrawing() {
    ImGui::SetCurrentContext(imgui_);
    imguiGl_.reset();
    imguiGl_ = std::make_unique<ImGuiGles3>();
}

glm::ivec2 WebSurface::MeasureDrawablePx() {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    pixelRatio_ = static_cast<float>(std::max(0.25, emscripten_get_device_pixel_ratio()));
    cssSize_ = glm::vec2(static_cast<float>(cssWidth), static_cast<float>(cssHeight));
    const glm::ivec2 size(std::max(1, static_cast<int>(std::lround(cssWidth * pixelRatio_))),
                          std::max(1, static_cast<int>(std::lround(cssHeight * pixelRatio_))));
    if (size != sizePx_) {
        sizePx_ = size;
        emscripten_set_canvas_element_size("#canvas", size.x, size.y);
    }
    return sizePx_;
}

void WebSurface::PointerDown(int button, glm::vec2 cssPx) {
    pointerCss_ = cssPx;
    if (button == 0) {
        mouseHeld_ = true;
        releaseAfterFrame_ = false;
    }
    events_.push_back({Event::Kind::Down, EngineButton(button), cssPx});
}

void WebSurface::PointerMove(glm::vec2 cssPx) {
    pointerCss_ = cssPx;
    events_.push_back({Event::Kind::Move, 0, cssPx});
}

void WebSurface::PointerUp(int button, glm::vec2 cssPx) {
    pointerCss_ = cssPx;
    if (button == 0)
        releaseAfterFrame_ = true;
    events_.push_back({Event::Kind::Up, EngineButton(button), cssPx});
}

int WebSurface::FingerSlot(int id) const {
    for (int i = 0; i < 10; ++i) {
        if (fingers_[i] == id)
            return i;
    }
    return -1;
}

// The engine numbers fingers as a phone does, the lowest free first; the first is also the
// settings screen's pointer.
void WebSurface::FingerDown(int id, glm::vec2 cssPx) {
    int slot = FingerSlot(id);
    for (int i = 0; i < 10 && slot < 0; ++i) {
        if (fingers_[i] < 0)
            slot = i;
    }
    if (slot < 0)
        return; // more fingers than a screen reports
    fingers_[slot] = id;
    if (slot == 0) {
        pointerCss_ = cssPx;
        mouseHeld_ = true;
        releaseAfterFrame_ = false;
    }
    events_.push_back({Event::Kind::FingerDown, slot, cssPx});
}

void WebSurface::FingerMove(int id, glm::vec2 cssPx) {
    const int slot = FingerSlot(id);
    if (slot < 0)
        return;
    if (slot == 0)
        pointerCss_ = cssPx;
    events_.push_back({Event::Kind::FingerMove, slot, cssPx});
}

void WebSurface::FingerUp(int id, glm::vec2 cssPx) {
    const int slot = FingerSlot(id);
    if (slot < 0)
        return;
    fingers_[slot] = -1;
    if (slot == 0)
        releaseAfterFrame_ = true;
    events_.push_back({Event::Kind::FingerUp, slot, cssPx});
}

void WebSurface::Key(int keyCode, bool down) {
    events_.push_back({down ? Event::Kind::KeyDown : Event::Kind::KeyUp, keyCode, {0, 0}});
}

void WebSurface::TakeNews(SurfaceListener& listener) {
    if (resized_) {
        resized_ = false;
        const glm::ivec2 before = sizePx_;
        if (MeasureDrawablePx() != before)
            listener.Resized(sizePx_);
    }
    for (const Event& event : events_)
        Take(event, listener.input());
    events_.clear();
}

bool WebSurface::ScreenTakesPointer() const {
    if (!screen_.isOpen())
        return false;
    ImGui::SetCurrentContext(imgui_);
    return ImGui::GetIO().WantCaptureMouse;
}

// What the open settings screen takes stays its own; a press the wallpaper saw always sees
// its release.
void WebSurface::Take(const Event& event, Input& input) {
    const glm::vec2 at = ToEnginePx(event.cssPx);
    switch (event.kind) {
    case Event::Kind::Down:
        if (!ScreenTakesPointer())
            input.MouseDown(event.code, at);
        break;
    case Event::Kind::Move:
        input.MouseMove(at);
        break;
    case Event::Kind::Up:
        if (input.GetMouseButton(event.code) || !ScreenTakesPointer())
            input.MouseUp(event.code, at);
        break;
    case Event::Kind::FingerDown:
        if (!ScreenTakesPointer())
            input.TouchDown(event.code, at);
        break;
    case Event::Kind::FingerMove:
        input.TouchMove(event.code, at);
        break;
    case Event::Kind::FingerUp:
        input.TouchUp(event.code, at);
        break;
    case Event::Kind::KeyDown:
    case Event::Kind::KeyUp: {
        const bool down = event.kind == Event::Kind::KeyDown;
        // Escape closes the open settings screen; otherwise Escape and Menu reach the
        // wallpaper.
        if (event.code == keys::kEscape && screen_.isOpen()) {
            if (down)
                screen_.Close();
        } else if (down) {
            input.KeyDown(event.code);
        } else {
            input.KeyUp(event.code);
        }
        break;
    }
    }
}

bool WebSurface::Seen(LoopClock::time_point, int) const {
    // The context can be lost before the page hears of it: no frame until it is back.
    return visible_ && !contextLost_ &&
           !emscripten_is_webgl_context_lost(emscripten_webgl_get_current_context());
}

void WebSurface::ReadSensors(Input& input, float frameSeconds) {
    float gravity[3];
    if (wp_motion_read(gravity))
        input.SetAcceleration(DeviceTilt::AccelerometerToG({gravity[0], gravity[1], gravity[2]}));
    else
        input.SetAcceleration(DeviceTilt::PointerAcceleration(pointerCss_, cssSize_, frameSeconds));
}

void WebSurface::Present() {
    DrawSettings();
    // The browser shows the drawing buffer when the animation frame's callback returns.
    ++framesPresented_;
    wp_frame_drawn(framesPresented_);
}

bool WebSurface::OpenSettings(std::string_view className) {
    const SettingsScreenPage* page = FindSettingsScreenPage(className);
    if (page == nullptr)
        return false;
    screen_.Open(*page);
    return true;
}

void WebSurface::DrawSettings() {
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    if (!screen_.isOpen()) {
        wheel_ = 0.0f;
        return;
    }
    io.DisplaySize = ImVec2(static_cast<float>(sizePx_.x), static_cast<float>(sizePx_.y));
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = pointerCss_ ? ImVec2(pointerCss_->x * pixelRatio_, pointerCss_->y * pixelRatio_)
                              : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = mouseHeld_;
    io.MouseWheel = wheel_;
    wheel_ = 0.0f;
    ImGui::NewFrame();
    screen_.Draw();
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, sizePx_.x, sizePx_.y);
    imguiGl_->Render(*ImGui::GetDrawData());
    if (releaseAfterFrame_) {
        mouseHeld_ = false;
        releaseAfterFrame_ = false;
    }
}

glm::vec2 WebSurface::ToEnginePx(glm::vec2 cssPx) const {
    // The engine's pixels have their origin bottom left.
    return {cssPx.x * pixelRatio_, static_cast<float>(sizePx_.y) - cssPx.y * pixelRatio_};
}

std::optional<SettingsScreen::Rect> WebSurface::WidgetRect(std::string_view id) const {
    std::optional<SettingsScreen::Rect> r = screen_.WidgetRect(id);
    if (r) {
        r->x /= pixelRatio_;
        r->y /= pixelRatio_;
        r->width /= pixelRatio_;
        r->height /= pixelRatio_;
    }
    return r;
}

} // namespace wp
