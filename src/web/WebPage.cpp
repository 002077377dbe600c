#include "web/WebPage.h"

#include "content/AllComponents.h"
#include "content/SceneLoader.h"
#include "desktop/screen/ImGuiGles3.h"
#include "desktop/screen/ImGuiTheme.h"
#include "desktop/screen/SettingsScreenPages.h"
#include "platform/engine/Camera.h"
#include "platform/touch/Input.h"
#include "platform/touch/DeviceTilt.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceKeys.h"
#include "prefs/PreferenceXml.h"
#include "render/GlApi.h"
#include "render/Png.h"
#include "web/BrowserPreferenceStore.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace wp {

namespace {

// The page's side (index.html): storage, the status line, the device's motion, and the
// frame capture the tests and the page's own script ask for.
// clang-format off
EM_JS(char*, wp_storage_read, (), {
    const text = Module.wpStorage.read();
    return text === null ? 0 : stringToNewUTF8(text);
});
EM_JS(int, wp_storage_write, (const char* xml), {
    return Module.wpStorage.write(UTF8ToString(xml)) ? 1 : 0;
});
EM_JS(void, wp_storage_keep_aside, (const char* text), {
    Module.wpStorage.keepAside(UTF8ToString(text));
});
EM_JS(void, wp_page_status, (const char* text), {
    Module.wpStatus(UTF8ToString(text));
});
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
// clang-format on

// The browser's ids to what the engine and ImGui know.
int EngineButton(unsigned short domButton) {
    switch (domButton) {
    case 0:
        return 0; // left
    case 1:
        return 2; // middle
    case 2:
        return 1; // right
    default:
        return domButton;
    }
}

TextureRef DecodePng(const std::string& name, std::span<const std::uint8_t> bytes) {
    return std::make_shared<const Texture>(ReadPng(bytes, name));
}

std::uint64_t FreshSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

} // namespace

WebPage::WebPage(const PageOptions& options) : engine_(std::make_unique<Engine>()) {
    RegisterAllComponents(registry_);
    Engine& e = *engine_;
    e.log().SetSink([](const LogLine& line) {
        if (line.level == LogLevel::Info)
            emscripten_log(EM_LOG_CONSOLE, "%s", line.text.c_str());
        else
            emscripten_log(line.level == LogLevel::Error ? EM_LOG_ERROR : EM_LOG_WARN, "%s",
                           line.text.c_str());
    });
    if (options.fixedStep) {
        e.time().SetFixedStep(*options.fixedStep);
        framesLeft_ = options.frames.value_or(1);
    } else {
        e.time().SetRealMode();
    }
    e.time().SetWallClock(options.clock ? *options.clock : LocalNow());
    e.random().SetSeed(options.seed ? *options.seed : FreshSeed());

    // The tilt comes from the device's gravity reading where there is one, else the pointer:
    // the accelerometer's path, which both give.
    e.input().SetGyroscopeAvailable(false);

    LoadPreferences(options);
    for (const std::string& problem : options.problems)
        Notice("Not used from the address: " + problem);

    Resized();
    StartDrawing();

    // The settings component reads the store while the scene is created.
    const SceneLoader loader(registry_, TextureLoader(DecodePng));
    loader.LoadEmbedded(e.scene(), SceneLoader::kDefaultScene);

    e.host().onOpenSettings = [this](const std::string& className) {
        const SettingsScreenPage* page = FindSettingsScreenPage(className);
        if (page == nullptr) {
            engine_->log().Warning("no settings screen is named \"" + className +
                                   "\"; nothing opens");
            return;
        }
        screen_->Open(*page);
    };
    hooks_.render = [this] {
        const Camera* camera = Camera::main();
        if (camera == nullptr || sizePx_.x <= 0 || sizePx_.y <= 0)
            return;
        renderer_->Render(engine_->scene(), *camera, sizePx_.x, sizePx_.y);
        drawn_ = true;
    };
    hooks_.overlay = [this] {
        if (drawn_)
            renderer_->DrawLabels(engine_->gui().labels());
    };

    // A reproducible run steps its warm-up at once, drawing nothing, as `wallpaper render`.
    if (options.fixedStep && options.warmupSeconds) {
        const auto steps =
            static_cast<long>(std::lround(*options.warmupSeconds / *options.fixedStep));
        for (long i = 0; i < steps; ++i)
            e.Step(*options.fixedStep);
    }
}

WebPage::~WebPage() {
    engine_->host().onOpenSettings = nullptr;
    if (imgui_) {
        ImGui::SetCurrentContext(imgui_);
        imguiGl_.reset();
        ImGui::DestroyContext(imgui_);
    }
}

void WebPage::LoadPreferences(const PageOptions& options) {
    PreferenceMap values;
    if (char* text = wp_storage_read()) {
        const std::string xml(text);
        std::free(text);
        try {
            values = ParsePreferenceXml(xml);
        } catch (const std::exception& e) {
            // Kept aside, never overwritten silently; the wallpaper starts from defaults.
            wp_storage_keep_aside(xml.c_str());
            Notice(std::string("The stored settings could not be read and were kept aside: ") +
                   e.what());
        }
    }
    store_ = std::make_shared<BrowserPreferenceStore>(
        std::move(values), [this](const PreferenceMap& all) { SavePreferences(all); });
    engine_->host().SetPreferences(store_);
    ApplyPreferences(*store_, options.preferences);
}

void WebPage::SavePreferences(const PreferenceMap& values) {
    if (!wp_storage_write(WritePreferenceXml(values).c_str()))
        Notice("The browser does not keep this page's settings: they last until it is closed.");
}

void WebPage::Notice(const std::string& text) {
    if (notice_.find(text) != std::string::npos)
        return;
    notice_ = notice_.empty() ? text : notice_ + "\n" + text;
    engine_->log().Warning(text);
    if (screen_)
        screen_->SetNotice(notice_);
}

void WebPage::StartDrawing() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = false;
    attributes.depth = false;
    attributes.stencil = false;
    attributes.antialias = false; // the renderer smooths its own lines
    attributes.premultipliedAlpha = false;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_LOW_POWER;
    context_ = static_cast<int>(emscripten_webgl_create_context("#canvas", &attributes));
    if (context_ <= 0)
        throw std::runtime_error("this browser offers no WebGL 2, which the wallpaper draws with");
    emscripten_webgl_make_context_current(context_);

    const char* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    quality_ = std::make_unique<FrameQuality>(rendererName ? rendererName : "");
    // A reproducible run draws what `wallpaper render` draws: the best settings throughout.
    renderer_ =
        std::make_unique<SceneRenderer>(framesLeft_ ? RenderSettings{} : quality_->settings());
    renderer_->DrawStraightInto(0u);
    StartScreenUi();
}

void WebPage::StartScreenUi() {
    if (!imgui_) {
        IMGUI_CHECKVERSION();
        imgui_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(imgui_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        // Sized for the page's height in CSS pixels, drawn at the device's pixel ratio.
        const float fontPx = ImGuiThemeFontPx(static_cast<int>(cssSize_.y)) * pixelRatio_;
        ImFontConfig config;
        config.SizePixels = std::max(13.0f, std::round(fontPx / 13.0f) * 13.0f);
        io.Fonts->AddFontDefault(&config);
        ApplyImGuiTheme(config.SizePixels / 16.0f);
        screen_ = std::make_unique<SettingsScreen>(engine_->host());
        screen_->SetNotice(notice_);
    }
    ImGui::SetCurrentContext(imgui_);
    imguiGl_ = std::make_unique<ImGuiGles3>();
}

bool WebPage::AnimationFrame(double timeMs) {
    try {
        return Frame(timeMs);
    } catch (const std::exception& e) {
        // Said where the user looks, never a canvas that silently stops.
        running_ = false;
        wp_page_status((std::string("The wallpaper stopped: ") + e.what()).c_str());
        engine_->log().Error(e.what());
        return false;
    }
}

bool WebPage::Frame(double timeMs) {
    // The context can be lost before the page hears of it: such a frame waits for the event.
    if (!contextLost_ && emscripten_is_webgl_context_lost(context_))
        return true;
    if (!visible_ || contextLost_) {
        running_ = false;
        return false;
    }
    if (framesLeft_ && *framesLeft_ == 0) {
        // A reproducible run holds its last frame: the same scene drawn again, not stepped.
        drawn_ = false;
        hooks_.render();
        if (drawn_)
            renderer_->Present(0);
        DrawSettings();
        ++framesDrawn_;
        wp_frame_drawn(framesDrawn_);
        return true;
    }
    // The frame-rate setting: the browser calls at the display's rate, the wallpaper draws at
    // its own, within a quarter of a display frame.
    const int fps = std::max(1, engine_->targetFrameRate());
    const double periodMs = 1000.0 / fps;
    if (lastFrameMs_ >= 0 && !framesLeft_ && timeMs - lastFrameMs_ < periodMs - 4.0)
        return true;
    const double realSeconds = lastFrameMs_ < 0 ? 1.0 / fps : (timeMs - lastFrameMs_) / 1000.0;
    lastFrameMs_ = timeMs;

    quality_->FrameStarted(std::chrono::steady_clock::now());
    RunFrame(realSeconds);
    if (!framesLeft_ && quality_->FrameDone(std::chrono::steady_clock::now(), drawn_, fps))
        renderer_->settings() = quality_->settings();
    if (framesLeft_)
        --*framesLeft_;
    return true;
}

void WebPage::RunFrame(double realSeconds) {
    Engine& e = *engine_;
    const float step = std::min(static_cast<float>(realSeconds), e.time().maximumDeltaTime());
    float gravity[3];
    if (framesLeft_) {
        // A reproducible run reads no sensor, as a headless one.
    } else if (wp_motion_read(gravity)) {
        e.input().SetAcceleration(
            DeviceTilt::AccelerometerToG({gravity[0], gravity[1], gravity[2]}));
    } else {
        e.input().SetAcceleration(DeviceTilt::PointerAcceleration(pointerCss_, cssSize_, step));
    }

    drawn_ = false;
    e.Step(realSeconds, hooks_);
    if (drawn_) {
        renderer_->Present(0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, sizePx_.x, sizePx_.y);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    DrawSettings();
    ++framesDrawn_;
    wp_frame_drawn(framesDrawn_);
}

void WebPage::DrawSettings() {
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    if (!screen_->isOpen()) {
        wheel_ = 0.0f;
        return;
    }
    io.DisplaySize = ImVec2(static_cast<float>(sizePx_.x), static_cast<float>(sizePx_.y));
    io.DeltaTime = std::max(engine_->time().unscaledDeltaTime(), 1.0f / 240.0f);
    io.MousePos = pointerCss_ ? ImVec2(pointerCss_->x * pixelRatio_, pointerCss_->y * pixelRatio_)
                              : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = mouseHeld_;
    io.MouseWheel = wheel_;
    wheel_ = 0.0f;
    ImGui::NewFrame();
    screen_->Draw();
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, sizePx_.x, sizePx_.y);
    imguiGl_->Render(*ImGui::GetDrawData());
    if (releaseAfterFrame_) {
        mouseHeld_ = false;
        releaseAfterFrame_ = false;
    }
}

bool WebPage::wallpaperVisible() const {
    return engine_->host().isVisible();
}

std::string WebPage::PreferenceText(const std::string& key) const {
    const PreferenceMap values = store_->Snapshot();
    const auto it = values.find(key);
    return it == values.end() ? std::string() : FormatPreferenceValue(it->second);
}

std::string WebPage::WidgetRect(const std::string& id) const {
    const std::optional<SettingsScreen::Rect> r = screen_->WidgetRect(id);
    if (!r)
        return "";
    return std::to_string(r->x / pixelRatio_) + " " + std::to_string(r->y / pixelRatio_) + " " +
           std::to_string(r->width / pixelRatio_) + " " + std::to_string(r->height / pixelRatio_);
}

glm::vec2 WebPage::ToEnginePx(glm::vec2 cssPx) const {
    // The engine's pixels have their origin bottom left.
    return {cssPx.x * pixelRatio_, static_cast<float>(sizePx_.y) - cssPx.y * pixelRatio_};
}

// Whether the open settings screen takes the pointer: it covers where ImGui wants it.
static bool ScreenTakes(ImGuiContext* imgui, const SettingsScreen& screen) {
    if (!screen.isOpen())
        return false;
    ImGui::SetCurrentContext(imgui);
    return ImGui::GetIO().WantCaptureMouse;
}

void WebPage::PointerDown(int button, glm::vec2 cssPx) {
    pointerCss_ = cssPx;
    if (button == 0) {
        mouseHeld_ = true;
        releaseAfterFrame_ = false;
    }
    if (!ScreenTakes(imgui_, *screen_))
        engine_->input().MouseDown(EngineButton(static_cast<unsigned short>(button)),
                                   ToEnginePx(cssPx));
}

void WebPage::PointerMove(glm::vec2 cssPx) {
    pointerCss_ = cssPx;
    engine_->input().MouseMove(ToEnginePx(cssPx));
}

void WebPage::PointerUp(int button, glm::vec2 cssPx) {
    pointerCss_ = cssPx;
    if (button == 0)
        releaseAfterFrame_ = true;
    // A press the wallpaper saw always sees its release.
    if (engine_->input().GetMouseButton(EngineButton(static_cast<unsigned short>(button))) ||
        !ScreenTakes(imgui_, *screen_))
        engine_->input().MouseUp(EngineButton(static_cast<unsigned short>(button)),
                                 ToEnginePx(cssPx));
}

void WebPage::PointerLeft() {
    pointerCss_.reset();
}

void WebPage::Wheel(float lines) {
    wheel_ += lines;
}

int WebPage::FingerSlot(int id) {
    for (int i = 0; i < 10; ++i) {
        if (fingers_[i] == id)
            return i;
    }
    return -1;
}

void WebPage::FingerDown(int id, glm::vec2 cssPx) {
    // The first finger is also the settings screen's pointer.
    int slot = FingerSlot(id);
    if (slot < 0) {
        for (int i = 0; i < 10 && slot < 0; ++i) {
            if (fingers_[i] < 0)
                slot = i;
        }
        if (slot < 0)
            return; // more fingers than a screen reports
        fingers_[slot] = id;
    }
    if (slot == 0) {
        pointerCss_ = cssPx;
        mouseHeld_ = true;
        releaseAfterFrame_ = false;
    }
    if (!ScreenTakes(imgui_, *screen_))
        engine_->input().TouchDown(slot, ToEnginePx(cssPx));
}

void WebPage::FingerMove(int id, glm::vec2 cssPx) {
    const int slot = FingerSlot(id);
    if (slot < 0)
        return;
    if (slot == 0)
        pointerCss_ = cssPx;
    engine_->input().TouchMove(slot, ToEnginePx(cssPx));
}

void WebPage::FingerUp(int id, glm::vec2 cssPx) {
    const int slot = FingerSlot(id);
    if (slot < 0)
        return;
    fingers_[slot] = -1;
    if (slot == 0)
        releaseAfterFrame_ = true;
    engine_->input().TouchUp(slot, ToEnginePx(cssPx));
}

void WebPage::Key(int keyCode, bool down) {
    // Escape closes the open settings screen; otherwise Escape and Menu reach the wallpaper.
    if (keyCode == keys::kEscape && screen_->isOpen()) {
        if (down)
            screen_->Close();
        return;
    }
    if (keyCode != keys::kEscape && keyCode != keys::kMenu)
        return;
    if (down)
        engine_->input().KeyDown(keyCode);
    else
        engine_->input().KeyUp(keyCode);
}

void WebPage::Resized() {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    pixelRatio_ = static_cast<float>(std::max(0.25, emscripten_get_device_pixel_ratio()));
    cssSize_ = glm::vec2(static_cast<float>(cssWidth), static_cast<float>(cssHeight));
    const glm::ivec2 size(std::max(1, static_cast<int>(std::lround(cssWidth * pixelRatio_))),
                          std::max(1, static_cast<int>(std::lround(cssHeight * pixelRatio_))));
    if (size == sizePx_)
        return;
    sizePx_ = size;
    emscripten_set_canvas_element_size("#canvas", size.x, size.y);
    Screen& screen = engine_->screen();
    screen.width = size.x;
    screen.height = size.y;
    screen.orientation =
        size.y >= size.x ? DeviceOrientation::Portrait : DeviceOrientation::LandscapeLeft;
    engine_->host().PostDesiredSizeChanged(size.x, size.y);
}

void WebPage::VisibilityChanged(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    engine_->host().PostVisibilityChanged(visible);
    if (!visible) {
        // No frame will carry the event, so the wallpaper hears it now.
        engine_->host().DispatchPosted(*engine_);
        return;
    }
    ResumeFrames();
}

void WebPage::ResumeFrames() {
    if (running_ || !visible_ || contextLost_)
        return;
    running_ = true;
    lastFrameMs_ = -1.0; // the time away is not one long step
    emscripten_request_animation_frame_loop(
        [](double timeMs, void* page) -> EM_BOOL {
            return static_cast<WebPage*>(page)->AnimationFrame(timeMs) ? EM_TRUE : EM_FALSE;
        },
        this);
}

void WebPage::ContextLost() {
    contextLost_ = true;
    wp_page_status("The graphics context was lost; the wallpaper comes back when the browser "
                   "restores it.");
}

void WebPage::ContextRestored() {
    // Every GL name of the lost context is gone: start the drawing again with new ones.
    emscripten_webgl_make_context_current(context_);
    imguiGl_.reset();
    renderer_ =
        std::make_unique<SceneRenderer>(framesLeft_ ? RenderSettings{} : quality_->settings());
    renderer_->DrawStraightInto(0u);
    StartScreenUi();
    contextLost_ = false;
    wp_page_status("");
    ResumeFrames();
}

} // namespace wp
