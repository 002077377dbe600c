// The page's canvas as a surface of the run loop: its size at the device's pixel ratio, the
// page's visibility and the graphics context's, pointer and touch as taps, the device's
// gravity (or the pointer) as the tilt, and the settings screen drawn inside it with ImGui.
// The browser's callbacks arrive between the loop's passes and are taken as its news.
#pragma once

#include "desktop/loop/HostSurface.h"
#include "desktop/screen/SettingsScreen.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImGuiContext;

namespace wp {

class ImGuiGles3;

class WebSurface : public HostSurface {
public:
    // The canvas ("#canvas") must have a current WebGL 2 context.
    explicit WebSurface(WallpaperHost& host);
    ~WebSurface() override;
    WebSurface(const WebSurface&) = delete;
    WebSurface& operator=(const WebSurface&) = delete;

    // The canvas's size now, in CSS pixels and drawing-buffer pixels (read at once, before
    // the loop runs, for the session's first screen).
    glm::ivec2 MeasureDrawablePx();

    // From the browser's callbacks; taken at the loop's next pass.
    void PointerDown(int button, glm::vec2 cssPx);
    void PointerMove(glm::vec2 cssPx);
    void PointerUp(int button, glm::vec2 cssPx);
    void PointerLeft() { pointerCss_.reset(); }
    void Wheel(float lines) { wheel_ += lines; }
    void FingerDown(int id, glm::vec2 cssPx);
    void FingerMove(int id, glm::vec2 cssPx);
    void FingerUp(int id, glm::vec2 cssPx);
    void Key(int keyCode, bool down);
    void SizeMayHaveChanged() { resized_ = true; }
    void SetVisible(bool visible) { visible_ = visible; }
    void SetContextLost(bool lost) { contextLost_ = lost; }
    // After the context came back: the settings screen's GL names again.
    void RestartDrawing();

    int framesPresented() const { return framesPresented_; }
    // Where the settings screen last drew a widget, in CSS pixels.
    std::optional<SettingsScreen::Rect> WidgetRect(std::string_view id) const;

    // HostSurface
    void TakeNews(SurfaceListener& listener) override;
    bool Seen(LoopClock::time_point now, int targetFps) const override;
    glm::ivec2 drawablePx() const override { return sizePx_; }
    void ReadSensors(Input& input, float frameSeconds) override;
    void Present() override;
    bool OpenSettings(std::string_view className) override;
    bool settingsOpen() const override { return screen_.isOpen(); }
    void SetSettingsNotice(const std::string& notice) override { screen_.SetNotice(notice); }

private:
    struct Event {
        enum class Kind { Down, Move, Up, FingerDown, FingerMove, FingerUp, KeyDown, KeyUp };
        Kind kind;
        int code = 0; // button, finger slot or key
        glm::vec2 cssPx{0, 0};
    };

    void Take(const Event& event, Input& input);
    bool ScreenTakesPointer() const;
    glm::vec2 ToEnginePx(glm::vec2 cssPx) const;
    int FingerSlot(int id) const;
    void DrawSettings();

    SettingsScreen screen_;
    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<ImGuiGles3> imguiGl_;
    std::vector<Event> events_;
    glm::ivec2 sizePx_{0, 0};
    glm::vec2 cssSize_{0, 0};
    float pixelRatio_ = 1.0f;
    std::optional<glm::vec2> pointerCss_;
    int fingers_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // browser id per engine finger
    bool mouseHeld_ = false;                                     // the settings screen's button
    bool releaseAfterFrame_ = false; // a click quicker than a frame still reaches the screen
    float wheel_ = 0.0f;
    bool resized_ = true;
    bool visible_ = true;
    bool contextLost_ = false;
    int framesPresented_ = 0;
};

} // namespace wp
