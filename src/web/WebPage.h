// The wallpaper as a web page: the engine, the scene and the renderer in the canvas's
// WebGL 2 context, stepped by the browser's animation frames. The page is the host: its
// size at the device's pixel ratio is the screen, pointer and touch are taps, the device's
// motion (or the pointer) is the tilt, its visibility is the wallpaper's, and the settings
// live in the browser's storage in the preference file's XML.
#pragma once

#include "desktop/screen/SettingsScreen.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "render/FrameQuality.h"
#include "render/SceneRenderer.h"
#include "web/PageOptions.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <string>

struct ImGuiContext;

namespace wp {

class BrowserPreferenceStore;
class ImGuiGles3;

class WebPage {
public:
    // Throws std::runtime_error when the canvas has no WebGL 2 context.
    explicit WebPage(const PageOptions& options);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    // Starts the animation frames (the page is seen).
    void Start() { ResumeFrames(); }

    // One animation frame at timeMs (the browser's clock); false ends the callbacks.
    bool AnimationFrame(double timeMs);

    // What the page's script and its tests read.
    int framesDrawn() const { return framesDrawn_; }
    bool settingsOpen() const { return screen_ && screen_->isOpen(); }
    int qualityStep() const { return quality_ ? quality_->step() : 0; }
    bool wallpaperVisible() const;
    // The stored value of key as the preference file writes it; "" when it holds none.
    std::string PreferenceText(const std::string& key) const;
    // Where the settings screen last drew a widget (see SettingsScreen::WidgetRect), in
    // CSS pixels as "x y width height"; "" when it drew none.
    std::string WidgetRect(const std::string& id) const;

    // Page events, from the browser's callbacks.
    void PointerDown(int button, glm::vec2 cssPx);
    void PointerMove(glm::vec2 cssPx);
    void PointerUp(int button, glm::vec2 cssPx);
    void PointerLeft();
    void Wheel(float lines);
    void FingerDown(int id, glm::vec2 cssPx);
    void FingerMove(int id, glm::vec2 cssPx);
    void FingerUp(int id, glm::vec2 cssPx);
    void Key(int keyCode, bool down);
    void Resized();
    void VisibilityChanged(bool visible);
    void ContextLost();
    void ContextRestored();

private:
    bool Frame(double timeMs);
    void LoadPreferences(const PageOptions& options);
    void SavePreferences(const PreferenceMap& values);
    void StartDrawing();
    void StartScreenUi();
    void ResumeFrames();
    void RunFrame(double realSeconds);
    void DrawSettings();
    glm::vec2 ToEnginePx(glm::vec2 cssPx) const;
    int FingerSlot(int id);
    void Notice(const std::string& text);

    ComponentRegistry registry_;
    std::unique_ptr<Engine> engine_;
    std::shared_ptr<BrowserPreferenceStore> store_;
    int context_ = 0; // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
    std::unique_ptr<FrameQuality> quality_;
    std::unique_ptr<SceneRenderer> renderer_;
    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<ImGuiGles3> imguiGl_;
    std::unique_ptr<SettingsScreen> screen_;
    FrameHooks hooks_;

    glm::ivec2 sizePx_{0, 0}; // the canvas's drawing buffer
    glm::vec2 cssSize_{0, 0}; // the canvas in CSS pixels
    float pixelRatio_ = 1.0f; // drawing-buffer pixels a CSS pixel
    std::optional<glm::vec2> pointerCss_;
    int fingers_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // browser id per engine finger
    bool mouseHeld_ = false;                                     // for the settings screen
    bool releaseAfterFrame_ = false; // a click too quick for one frame still reaches it
    float wheel_ = 0.0f;
    bool visible_ = true;
    bool running_ = false; // animation frames requested
    bool contextLost_ = false;
    bool drawn_ = false;
    double lastFrameMs_ = -1.0;
    int framesDrawn_ = 0;
    // A reproducible run: frames left to draw (nullopt: runs on).
    std::optional<int> framesLeft_;
    std::string notice_;
};

} // namespace wp
