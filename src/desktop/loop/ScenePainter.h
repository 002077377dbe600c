// The run loop's frames drawn by the scene renderer into the current GL context's window.
#pragma once

#include "desktop/loop/RunLoop.h"

namespace wp {

class SceneRenderer;

class ScenePainter : public LoopPainter {
public:
    explicit ScenePainter(SceneRenderer& renderer) : renderer_(renderer) {}

    void Render(Engine& engine, const Camera& camera, glm::ivec2 sizePx) override;
    void DrawLabels(Engine& engine) override;
    void Finish(bool drawn, glm::ivec2 sizePx) override;
    void UseSettings(const RenderSettings& settings) override;

private:
    SceneRenderer& renderer_;
};

} // namespace wp
