// One running wallpaper without its window: the engine, the host with its preference store,
// the component registry and the loaded scene, set up the same way for the window, the
// headless renderer and the simulator, so each of them shows the same wallpaper.
#pragma once

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wp {

class Camera;
class PreferenceFile;
class PreferenceStore;
class WallpaperHost;

struct SessionOptions {
    std::optional<std::filesystem::path> scene; // nullopt: the embedded default scene
    std::optional<std::filesystem::path> prefs; // nullopt with prefsInMemory: an empty store
    // True: the preference file is read once into memory and never written (headless runs
    // must not touch the user's settings). False: the store is the file itself, written back
    // atomically; prefs nullopt then means the default path.
    bool prefsInMemory = true;
    // A store of the host's own (the page's, in the browser's storage): used as it is, and
    // prefs and prefsInMemory are not read.
    std::shared_ptr<PreferenceStore> store;
    glm::ivec2 size{1080, 1920};    // screen pixels; orientation follows the aspect
    std::optional<float> fixedStep; // seconds a frame; nullopt: real time
    std::uint64_t seed = 1;
    std::optional<DateTime> clock; // local wall clock at start; nullopt: the system's
    bool gyroscope = true;         // false: a device without one (the accelerometer path)
    bool preview = false;
    bool showFps = false;       // add the frame-time readout
    bool decodeTextures = true; // false: 1x1 white placeholders (simulation only)
};

class Session {
public:
    // Throws SceneError for a bad scene and std::runtime_error for an unreadable or corrupt
    // preference file given explicitly in memory mode (a file store moves a corrupt file
    // aside and starts from defaults instead).
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Engine& engine() { return *engine_; }
    WallpaperHost& host();
    const ComponentRegistry& registry() const { return registry_; }
    // The file store when the session writes the file itself, else null.
    PreferenceFile* file() const { return file_.get(); }
    // The scene's main camera, or null when the scene has none.
    Camera* camera() const;

    // The screen's pixel size and the orientation its aspect gives.
    void SetScreen(glm::ivec2 size);

    // One frame; realSeconds is what passed since the previous one (ignored in fixed step).
    // With a file store, every edit of the frame goes to the file in one write after it.
    void Step(double realSeconds, const FrameHooks& hooks = {});

    // Asked before every frame whether this wallpaper rotates the themes; while it answers
    // false the theme timer stands still and the themes change only as the preference file
    // says (another wallpaper on the same file rotates them). Null: always rotates.
    void SetThemeTimerHeld(std::function<bool()> held) { themeTimerHeld_ = std::move(held); }

private:
    void EndFrameWrites();

    ComponentRegistry registry_;
    std::unique_ptr<Engine> engine_;
    std::shared_ptr<PreferenceFile> file_;
    std::string writeError_; // the last failed write of a frame's edits, logged once
    std::function<bool()> themeTimerHeld_;
};

} // namespace wp
