// A surface and a painter for the run loop in tests: every answer set by the test, and what
// the loop asked of them recorded.
#pragma once

#include "desktop/loop/HostSurface.h"
#include "desktop/loop/RunLoop.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wp::test {

// A surface whose every answer the test sets, and that records what the loop asked of it.
class FakeSurface : public HostSurface {
public:
    bool seen = true;
    std::optional<LoopClock::time_point> heldUntil;
    glm::ivec2 sizePx{300, 500};
    std::optional<glm::ivec2> resizeTo; // news for the next pass
    bool quit = false;
    std::vector<std::string> knownPages{"", "ColorsPreferences"};
    bool noWindowForSettings = false;

    int presents = 0;
    int sensorReads = 0;
    std::vector<std::string> opened;
    std::string notice;

    void TakeNews(SurfaceListener& listener) override {
        if (resizeTo) {
            sizePx = *resizeTo;
            resizeTo.reset();
            listener.Resized(sizePx);
        }
        if (quit)
            listener.Quit();
    }
    bool Seen(LoopClock::time_point, int) const override { return seen; }
    std::optional<LoopClock::time_point> FrameHeldUntil(LoopClock::time_point, int) const override {
        return heldUntil;
    }
    glm::ivec2 drawablePx() const override { return sizePx; }
    void ReadSensors(Input&, float) override { ++sensorReads; }
    void Present() override { ++presents; }
    bool OpenSettings(std::string_view className) override {
        if (noWindowForSettings)
            throw std::runtime_error("cannot open the settings window: no display");
        for (const std::string& page : knownPages) {
            if (page == className) {
                opened.emplace_back(className);
                return true;
            }
        }
        return false;
    }
    bool settingsOpen() const override { return !opened.empty(); }
    void SetSettingsNotice(const std::string& text) override { notice = text; }
};

class FakePainter : public LoopPainter {
public:
    int rendered = 0;
    int finishedDrawn = 0;
    int finishedBlack = 0;
    glm::ivec2 lastSizePx{0, 0};

    void Render(Engine&, const Camera&, glm::ivec2 sizePx) override {
        ++rendered;
        lastSizePx = sizePx;
    }
    void DrawLabels(Engine&) override {}
    void Finish(bool drawn, glm::ivec2) override { ++(drawn ? finishedDrawn : finishedBlack); }
    void UseSettings(const RenderSettings&) override {}
};

} // namespace wp::test
