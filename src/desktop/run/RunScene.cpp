#include "desktop/run/RunScene.h"

#include "content/SceneError.h"
#include "desktop/display/Sensors.h"
#include "desktop/run/RunCommand.h"
#include "desktop/session/CommandCommon.h"
#include "prefs/PreferenceFile.h"

#include <random>

namespace wp {

RunScene StartRunScene(const RunRequest& request, glm::ivec2 drawablePx, Sensors& sensors,
                       std::ostream& err) {
    SessionOptions options;
    options.scene = request.scene;
    options.prefs = request.prefs;
    options.prefsInMemory = false;
    options.size = drawablePx;
    options.seed = request.seed ? *request.seed : std::random_device{}();
    options.gyroscope = sensors.hasGyroscope();
    options.preview = request.preview;
    options.showFps = request.showFps;
    RunScene scene;
    try {
        scene.session = std::make_unique<Session>(options);
    } catch (const SceneError& e) {
        scene.usageError = e.what();
        return scene;
    }
    Session& session = *scene.session;
    if (session.file() != nullptr) {
        scene.themeLease = std::make_unique<ThemeTimerLease>(session.file()->path());
        ThemeTimerLease* lease = scene.themeLease.get(); // stays put when the struct moves
        session.SetThemeTimerHeld([lease] { return lease->Held(); });
    }
    // What happened while loading (a corrupt preference file moved aside, a bad texture)
    // is shown once; so is every later warning and error of the wallpaper.
    EchoLogProblems(session.engine().log(), "wallpaper run", err);
    if (session.camera() == nullptr) {
        scene.usageError = (request.scene ? request.scene->string() : std::string("the scene")) +
                           ": has no active camera to render through";
        return scene;
    }
    sensors.Announce(session.engine().input());
    return scene;
}

} // namespace wp
