#include "web/WebPage.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceKeys.h"
#include "prefs/PreferenceXml.h"
#include "render/GlApi.h"
#include "web/BrowserPreferenceStore.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace wp {

namespace {

// The page's side (index.html): storage and the status line.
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
// What draws: WebGL names itself alone ("WebKit WebGL"); the debug extension, where the
// browser offers it, names the rasteriser (a CPU one, SwiftShader, starts at the lightest
// drawing). The caller frees the text; null when unknown.
EM_JS(char*, wp_gl_renderer_name, (), {
    const gl = Module.canvas.getContext("webgl2");
    const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
    const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : null;
    return name ? stringToNewUTF8(String(name)) : 0;
});
// clang-format on

std::uint64_t FreshSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

void ToConsole(const LogLine& line) {
    const int kind = line.level == LogLevel::Error     ? EM_LOG_ERROR
                     : line.level == LogLevel::Warning ? EM_LOG_WARN
                                                       : EM_LOG_CONSOLE;
    emscripten_log(kind, "%s", line.text.c_str());
}

// The browser calls at the display's rate and the loop paces to the frame-rate target from
// frame deadlines; a frame due within this much of an animation frame runs in it, so a
// display frame that comes a little early is not skipped.
constexpr auto kFrameSlack = std::chrono::milliseconds(4);

} // namespace

WebPage::WebPage(const PageOptions& options) {
    for (const std::string& problem : options.problems)
        notices_.push_back("Not used from the address: " + problem);
    store_ = LoadPreferences(options);

    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = false;
    attributes.depth = false;
    attributes.stencil = false;
    attributes.antialias = false; // the renderer smooths its own trails
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_LOW_POWER;
    context_ = static_cast<int>(emscripten_webgl_create_context("#canvas", &attributes));
    if (context_ <= 0)
        throw std::runtime_error("this browser offers no WebGL 2, which the wallpaper draws with");
    emscripten_webgl_make_context_current(context_);

    SessionOptions sessionOptions;
    sessionOptions.store = store_;
    sessionOptions.seed = options.seed ? *options.seed : FreshSeed();
    sessionOptions.clock = options.clock;
    sessionOptions.fixedStep = options.fixedStep;
    // The tilt is the device's gravity, or the pointer: the accelerometer's path.
    sessionOptions.gyroscope = false;
    fixedStep_ = options.fixedStep;
    framesLeft_ = options.frames.value_or(1);

    // The surface measures the canvas, which is the session's first screen.
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio();
    sessionOptions.size = glm::ivec2(std::max(1L, std::lround(cssWidth * ratio)),
                                     std::max(1L, std::lround(cssHeight * ratio)));
    session_ = std::make_unique<Session>(sessionOptions);
    session_->engine().log().SetSink(ToConsole);

    std::string rendererName;
    if (char* name = wp_gl_renderer_name()) {
        rendererName = name;
        std::free(name);
    } else if (const auto* gl = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
        rendererName = gl;
    }
    quality_ = std::make_unique<FrameQuality>(rendererName.c_str());
    // The address's hold for this load, else the stored setting, which the page follows
    // from then on as the program does; a reproducible run draws as `wallpaper render`.
    if (fixedStep_)
        quality_->Choose(WithoutFrameRate(options.quality));
    else if (options.quality)
        quality_->Choose(*options.quality);
    else
        ReadQualitySetting();
    if (!fixedStep_) {
        session_->host().onPreferenceChanged.Add(this, "WebPage.OnPreferenceChanged",
                                                 [this](const std::string& key) {
                                                     if (key == setting::kDesktopQuality.key)
                                                         ReadQualitySetting();
                                                 });
    }
    StartRenderer();
    painter_ = std::make_unique<ScenePainter>(*renderer_);
    surface_ = std::make_unique<WebSurface>(session_->host());
    session_->SetScreen(surface_->drawablePx());

    if (fixedStep_) {
        // Warmed up at once, drawing nothing, as `wallpaper render` does.
        const auto steps = std::lround(options.warmupSeconds.value_or(0.0f) / *fixedStep_);
        for (long i = 0; i < steps; ++i)
            session_->Step(*fixedStep_);
    } else {
        loop_ = std::make_unique<RunLoop>(*surface_, *session_, *painter_,
                                          [] { return LoopClock::now() + kFrameSlack; });
        // The drawing quality is judged here from the animation frames, not by the loop: the
        // GL calls only queue work for the browser's GPU process, so the time they take says
        // nothing of what a frame costs, and the browser holds back its next frame instead.
    }
    for (const std::string& notice : notices_) {
        session_->engine().log().Warning(notice);
        if (loop_)
            loop_->AddNotice(notice);
    }
}

WebPage::~WebPage() {
    if (session_)
        session_->host().onPreferenceChanged.RemoveAll(this);
}

std::shared_ptr<BrowserPreferenceStore> WebPage::LoadPreferences(const PageOptions& options) {
    PreferenceMap values;
    if (char* text = wp_storage_read()) {
        const std::string xml(text);
        std::free(text);
        try {
            values = ParsePreferenceXml(xml);
        } catch (const std::exception& e) {
            // Kept aside, never overwritten silently; the wallpaper starts from its defaults.
            wp_storage_keep_aside(xml.c_str());
            notices_.push_back(std::string("The stored settings could not be read and were "
                                           "kept aside: ") +
                               e.what());
        }
    }
    auto store = std::make_shared<BrowserPreferenceStore>(
        std::move(values), [this](const PreferenceMap& all) {
            if (!wp_storage_write(WritePreferenceXml(all).c_str()) && session_)
                session_->engine().log().Warning(
                    "the browser does not keep this page's settings: they last until it closes");
        });
    ApplyPreferences(*store, options.preferences);
    return store;
}

void WebPage::StartRenderer() {
    renderer_.emplace(quality_->settings());
    renderer_->DrawStraightInto(0u);
    drawnStep_ = quality_->step();
}

void WebPage::ReadQualitySetting() {
    const StoredQuality stored = ReadStoredQuality(*store_);
    // Said on the settings screen at the start, in the console after.
    if (!stored.problem.empty() && stored.problem != badQualityReported_) {
        if (loop_)
            session_->engine().log().Warning(stored.problem);
        else
            notices_.push_back(stored.problem);
    }
    badQualityReported_ = stored.problem;
    quality_->Choose(stored.choice);
}

void WebPage::UseQualitySettings() {
    painter_->UseSettings(quality_->settings());
    drawnStep_ = quality_->step();
}

std::string WebPage::QualityText() const {
    return QualityChoiceName(quality_->choice()) + " " + std::to_string(drawnStep_) + " " +
           std::to_string(quality_->stepCount() - 1);
}

bool WebPage::wallpaperVisible() const {
    return session_->host().isVisible();
}

std::string WebPage::PreferenceText(const std::string& key) const {
    const PreferenceMap values = store_->Snapshot();
    const auto it = values.find(key);
    return it == values.end() ? std::string() : FormatPreferenceValue(it->second);
}

bool WebPage::AnimationFrame() {
    try {
        if (fixedStep_)
            return ReproducibleFrame();
        const auto now = LoopClock::now();
        // The previous animation frame drew: its work lasted until the browser could give
        // the next one.
        if (frameRanAt_) {
            quality_->FrameStarted(*frameRanAt_);
            if (quality_->FrameDone(now, true, session_->engine().targetFrameRate()))
                UseQualitySettings();
            frameRanAt_.reset();
        } else if (quality_->FrameDone(now, false, 0)) {
            // A step chosen while no frame was drawn (paced, or the settings screen's edit
            // of the last pass) reaches the renderer before the next frame all the same.
            UseQualitySettings();
        }
        const LoopWait& wait = loop_->Step();
        if (wait.what == LoopWait::Until::Now)
            frameRanAt_ = now;
        // Hidden, or the context lost: no frames until the page's event says otherwise.
        if (wait.what == LoopWait::Until::News || wait.what == LoopWait::Until::Done) {
            running_ = false;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // Said where the user looks, never a canvas that silently stops.
        running_ = false;
        wp_page_status((std::string("The wallpaper stopped: ") + e.what()).c_str());
        session_->engine().log().Error(e.what());
        return false;
    }
}

bool WebPage::ReproducibleFrame() {
    if (!surface_->Seen(LoopClock::now(), 0)) {
        running_ = false;
        return false;
    }
    const glm::ivec2 size = surface_->drawablePx();
    bool drawn = false;
    const auto render = [&] {
        if (const Camera* camera = session_->camera()) {
            painter_->Render(session_->engine(), *camera, size);
            drawn = true;
        }
    };
    if (framesLeft_ > 0) {
        FrameHooks hooks;
        hooks.render = render;
        hooks.overlay = [&] {
            if (drawn)
                painter_->DrawLabels(session_->engine());
        };
        session_->Step(*fixedStep_, hooks);
        --framesLeft_;
    } else {
        render(); // the last frame held: the same scene drawn again, not stepped
    }
    painter_->Finish(drawn, size);
    surface_->Present();
    return true;
}

void WebPage::VisibilityChanged(bool visible) {
    surface_->SetVisible(visible);
    if (visible) {
        ResumeFrames();
        return;
    }
    // A hidden page gets no animation frame that would carry the news: one pass now tells
    // the wallpaper, and the loop asks for no more frames.
    if (loop_)
        AnimationFrame();
}

void WebPage::StorageChanged() {
    char* text = wp_storage_read();
    if (text == nullptr)
        return; // cleared elsewhere: what this page holds stays until it saves
    const std::string xml(text);
    std::free(text);
    try {
        // Each changed key reaches the wallpaper as the settings screen's edits do, with
        // the next frame (a hidden page's when it is shown again).
        for (std::string& key : store_->Follow(ParsePreferenceXml(xml)))
            session_->host().PostPreferenceChanged(std::move(key));
    } catch (const std::exception& e) {
        session_->engine().log().Warning(
            std::string("another page stored settings that cannot be read; these stay: ") +
            e.what());
    }
}

void WebPage::ResumeFrames() {
    if (running_)
        return;
    running_ = true;
    emscripten_request_animation_frame_loop(
        [](double, void* page) -> EM_BOOL {
            return static_cast<WebPage*>(page)->AnimationFrame() ? EM_TRUE : EM_FALSE;
        },
        this);
}

void WebPage::ContextLost() {
    surface_->SetContextLost(true);
    wp_page_status("The graphics context was lost; the wallpaper comes back when the browser "
                   "restores it.");
}

void WebPage::ContextRestored() {
    // Every GL name of the lost context is gone: the drawing starts again with new ones.
    emscripten_webgl_make_context_current(context_);
    StartRenderer();
    surface_->RestartDrawing();
    surface_->SetContextLost(false);
    wp_page_status("");
    ResumeFrames();
}

} // namespace wp
