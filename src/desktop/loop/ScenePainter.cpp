/*
 * Passes the run loop's drawing calls to the scene renderer, and clears the window to black itself
 * when no scene was drawn.
 */
#include "desktop/loop/ScenePainter.h"

#include "platform/engine/Gui.h"
#include "render/GlApi.h"
#include "render/SceneRenderer.h"

namespace wp {

void ScenePainter::Render(Engine& engine, const Camera& camera, glm::ivec2 sizePx) {
    renderer_.Render(engine.scene(), camera, sizePx.x, sizePx.y);
}

void ScenePainter::DrawLabels(Engine& engine) {
    renderer_.DrawLabels(engine.gui().labels());
}

void ScenePainter::Finish(bool drawn, glm::ivec2 sizePx) {
    if (drawn) {
        renderer_.Present(0);
        return;
    }
    // Nothing else fills framebuffer 0 here, so without the clear an old or undefined picture
    // could be presented.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, sizePx.x, sizePx.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void ScenePainter::UseSettings(const RenderSettings& settings) {
    renderer_.settings() = settings;
}

} // namespace wp
