#include "desktop/run/RunOnSurface.h"

#include "desktop/control/ControlPaths.h"
#include "desktop/control/ControlSocket.h"
#include "desktop/loop/RunLoop.h"
#include "desktop/loop/ScenePainter.h"
#include "desktop/run/FreedMemoryTrim.h"
#include "desktop/run/PreferenceFollower.h"
#include "desktop/run/RunControl.h"
#include "desktop/run/RunScene.h"
#include "desktop/run/ShellBackgroundSurface.h"
#include "desktop/supervise/DesktopNotification.h"
#include "platform/engine/Log.h"
#include "render/FrameQuality.h"
#include "render/SceneRenderer.h"

#include <epoxy/gl.h>

namespace wp {

namespace {

// A wallpaper nobody sees leaves the theme rotation to one that is seen.
class ThemeLeaseWhileSeen : public LoopService {
public:
    explicit ThemeLeaseWhileSeen(ThemeTimerLease* lease) : lease_(lease) {}
    void Poll() override {}
    void Sleeping() override {
        if (lease_)
            lease_->Release();
    }

private:
    ThemeTimerLease* lease_;
};

RunControlActions ControlActions(RunLoop& loop, FrameQuality& quality,
                                 ShellBackgroundSurface* shell) {
    RunControlActions actions;
    actions.openSettings = [&loop] { loop.OpenSettings(""); };
    actions.settingsOpen = [&loop] { return loop.settingsOpen(); };
    actions.visible = [&loop] { return loop.Seen(); };
    actions.stop = [&loop] { loop.Stop(); };
    actions.quality = [&quality] {
        return RunQuality{quality.step(), quality.stepCount(), quality.settings(),
                          quality.choice()};
    };
    actions.chooseQuality = [&quality](const QualityChoice& choice) { quality.Choose(choice); };
    if (shell != nullptr) {
        actions.shownByShell = [shell](bool shown) { shell->SetShownByShell(shown); };
        actions.heldByShell = [shell](bool held) { shell->SetHeldByShell(held); };
        actions.pointer = [shell](bool down, int x, int y) { shell->PointerFromShell(down, x, y); };
    }
    return actions;
}

RunControlOptions ControlOptions(const std::optional<std::string>& output,
                                 const std::optional<QualityChoice>& quality) {
    RunControlOptions options;
    options.quality = quality;
    options.powerSupplyDirectory = PowerSupplyDirectoryFromEnvironment();
    options.display = CurrentDisplayEndpointName();
    options.output = output;
    return options;
}

} // namespace

void RunOnSurface(BlockingSurface& surface, RunScene& scene, SurfaceRun run, std::ostream& err) {
    Session& session = *scene.session;
    Engine& engine = session.engine();
    // Frames that miss the frame-rate target for a second step the drawing quality down,
    // room to spare steps it back up.
    FrameQuality quality(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    SceneRenderer renderer(quality.settings());
    // The surface's own framebuffer: the lightest frames need no copy into it.
    renderer.DrawStraightInto(0u);
    ScenePainter painter(renderer);

    RunLoop loop(surface, session, painter);
    loop.SetFrameQuality(&quality);
    // Edits of the preference file by other programs show at once.
    PreferenceFollower follower(session.file(), session.host(), engine.log(), err);
    RunControl control(engine, session.file(), std::move(run.controlSocket),
                       ControlActions(loop, quality, run.shellBackground),
                       ControlOptions(run.output, run.quality));
    ThemeLeaseWhileSeen lease(scene.themeLease.get());
    // Start-up's buffers, the images of a step left behind and the shader compiler's code go
    // back to the system.
    FreedMemoryTrim trim([&quality] { return quality.step(); }, GiveBackUnusedMemory);
    loop.AddService(follower);
    loop.AddService(control);
    loop.AddService(lease);
    loop.AddService(trim);

    loop.ReportLoadProblem([](const std::string& summary, const std::string& body) {
        SendDesktopNotification(summary, body);
    });
    loop.AddNotice(run.notice);
    if (run.openSettings)
        loop.OpenSettings("");
    RunUntilDone(loop, surface);
}

} // namespace wp
