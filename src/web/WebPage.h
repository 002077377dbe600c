// The wallpaper as a web page: the session, the renderer and the one run loop on the
// canvas's surface, the loop stepped by the browser's animation frames. The settings live in
// the browser's storage in the preference file's XML; the address sets keys. A reproducible
// run (the address gives a fixed step) is stepped as `wallpaper render` steps it instead.
#pragma once

#include "desktop/loop/RunLoop.h"
#include "desktop/loop/ScenePainter.h"
#include "desktop/session/Session.h"
#include "render/FrameQuality.h"
#include "render/SceneRenderer.h"
#include "web/PageOptions.h"
#include "web/WebSurface.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wp {

class BrowserPreferenceStore;

class WebPage {
public:
    // Throws std::runtime_error when the canvas has no WebGL 2 context, SceneError when the
    // scene does not load.
    explicit WebPage(const PageOptions& options);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    // Starts the animation frames (when the page is seen).
    void Start() { ResumeFrames(); }

    WebSurface& surface() { return *surface_; }

    // What the page's script and its tests read.
    int framesDrawn() const { return surface_->framesPresented(); }
    bool settingsOpen() const { return surface_->settingsOpen(); }
    int qualityStep() const { return quality_->step(); }
    // The drawing quality: the user's choice, the step the renderer draws at and the
    // lightest step, as "choice step lightest".
    std::string QualityText() const;
    bool wallpaperVisible() const;
    // The stored value of key as the preference file writes it; "" when it holds none.
    std::string PreferenceText(const std::string& key) const;

    // The browser's page events that the loop does not take as a surface's news.
    void VisibilityChanged(bool visible);
    void ContextLost();
    void ContextRestored();
    // Another page of the wallpaper saved its settings: this one follows them.
    void StorageChanged();

private:
    bool AnimationFrame();
    bool ReproducibleFrame();
    std::shared_ptr<BrowserPreferenceStore> LoadPreferences(const PageOptions& options);
    void ResumeFrames();
    void StartRenderer();
    void ReadQualitySetting();
    void UseQualitySettings();

    std::vector<std::string> notices_; // said on the settings screen and in the console
    std::shared_ptr<BrowserPreferenceStore> store_;
    int context_ = 0; // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
    std::unique_ptr<Session> session_;
    std::unique_ptr<FrameQuality> quality_;
    int drawnStep_ = 0;              // the step whose settings the renderer has
    std::string badQualityReported_; // the stored quality's problem, said once
    std::optional<SceneRenderer> renderer_;
    std::unique_ptr<ScenePainter> painter_;
    std::unique_ptr<WebSurface> surface_;
    std::unique_ptr<RunLoop> loop_;
    bool running_ = false;                            // animation frames requested
    std::optional<LoopClock::time_point> frameRanAt_; // the last animation frame drew, then
    // A reproducible run: its step, and the frames left to draw before it holds the last.
    std::optional<float> fixedStep_;
    int framesLeft_ = 0;
};

} // namespace wp
