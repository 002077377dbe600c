#include "desktop/session/Session.h"

#include "content/AllComponents.h"
#include "content/AssetBundle.h"
#include "content/SceneLoader.h"
#include "interaction/Fps.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceFileRead.h"
#include "prefs/PreferencePath.h"
#include "prefs/PreferenceXml.h"
#include "render/Png.h"
#include "scene/Manager.h"

#include <algorithm>
#include <stdexcept>

namespace wp {

namespace {

std::shared_ptr<PreferenceStore> ReadIntoMemory(const std::filesystem::path& path) {
    const std::optional<std::string> text = ReadPreferenceFileBytes(path);
    if (!text)
        throw std::runtime_error(path.string() + ": cannot read the preference file: no such file");
    try {
        return std::make_shared<MemoryPreferenceStore>(ParsePreferenceXml(*text));
    } catch (const std::exception& e) {
        throw std::runtime_error(path.string() + ": " + e.what());
    }
}

// Whether the bytes are those of one of the program's own files, which all decode (a test
// decodes every one).
bool IsEmbeddedFile(std::span<const std::uint8_t> bytes) {
    for (const EmbeddedAsset& asset : EmbeddedAssets()) {
        if (asset.bytes.size() == bytes.size() &&
            std::equal(bytes.begin(), bytes.end(), asset.bytes.begin()))
            return true;
    }
    return false;
}

// Decoded once here, so that a bad file fails the load, then kept as its file bytes: a
// scene lists all its themes' textures and shows one, and the renderer decodes the pixels
// again only for the texture it uploads. The program's own files are known to decode and
// only their header is read: decoding the default scene's twelve took 12 ms of every start.
TextureRef DecodePng(const std::string& name, std::span<const std::uint8_t> bytes) {
    Texture texture = IsEmbeddedFile(bytes) ? ReadPngHeader(bytes, name) : ReadPng(bytes, name);
    texture.rgba = std::vector<std::uint8_t>(); // gives the memory back
    texture.decode =
        [file = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
         name] { return ReadPng(*file, name).rgba; };
    return std::make_shared<const Texture>(std::move(texture));
}

} // namespace

Session::Session(const SessionOptions& options) : engine_(std::make_unique<Engine>()) {
    RegisterAllComponents(registry_);

    Engine& e = *engine_;
    if (options.fixedStep)
        e.time().SetFixedStep(*options.fixedStep);
    else
        e.time().SetRealMode();
    e.time().SetWallClock(options.clock ? *options.clock : LocalNow());
    e.random().SetSeed(options.seed);
    SetScreen(options.size);
    e.input().SetGyroscopeAvailable(options.gyroscope);

    if (options.store) {
        e.host().SetPreferences(options.store);
    } else if (options.prefsInMemory) {
        e.host().SetPreferences(options.prefs ? ReadIntoMemory(*options.prefs)
                                              : std::make_shared<MemoryPreferenceStore>());
    } else {
        const std::filesystem::path path = options.prefs ? *options.prefs : DefaultPreferencePath();
        PreferenceFile::Options fileOptions;
        fileOptions.onWarning = [&e](const std::string& warning) { e.log().Warning(warning); };
        fileOptions.makeFolder = !options.prefs; // a folder the user names must exist
        file_ = std::make_shared<PreferenceFile>(path, std::move(fileOptions));
        e.host().SetPreferences(file_);
    }
    e.host().SetPreview(options.preview);

    // The settings component reads the store while the scene is created, so everything
    // above is in place first.
    const SceneLoader loader(registry_,
                             options.decodeTextures ? TextureLoader(DecodePng) : TextureLoader());
    if (options.scene)
        loader.LoadFile(e.scene(), *options.scene);
    else
        loader.LoadEmbedded(e.scene(), SceneLoader::kDefaultScene);

    // The readout only: pinning would override the user's frame-rate setting.
    if (options.showFps)
        e.scene().CreateObject("FPS")->AddComponent<Fps>()->fpsbool = false;
}

Session::~Session() = default;

WallpaperHost& Session::host() {
    return engine_->host();
}

Camera* Session::camera() const {
    return Camera::main();
}

void Session::SetScreen(glm::ivec2 size) {
    Screen& screen = engine_->screen();
    screen.width = size.x;
    screen.height = size.y;
    screen.orientation =
        size.y >= size.x ? DeviceOrientation::Portrait : DeviceOrientation::LandscapeLeft;
}

void Session::Step(double realSeconds, const FrameHooks& hooks) {
    // The timer restarts every frame, so it never runs out here.
    if (themeTimerHeld_ && !themeTimerHeld_() && Manager::isActive())
        Manager::instance().startTimer = engine_->time().Now();
    if (!file_) {
        engine_->Step(realSeconds, hooks);
        return;
    }
    // A frame's writes reach the file as one: a theme change stores gradient, shape and
    // texture, each through its own edit.
    file_->BeginBatch();
    try {
        engine_->Step(realSeconds, hooks);
    } catch (...) {
        EndFrameWrites();
        throw;
    }
    EndFrameWrites();
}

void Session::EndFrameWrites() {
    try {
        file_->EndBatch();
    } catch (const std::runtime_error& e) {
        // The edits stay staged and go out with a later write; say so once per reason.
        if (writeError_ != e.what()) {
            writeError_ = e.what();
            engine_->log().Warning(writeError_ + "; the settings stay as they are and are "
                                                 "written later");
        }
        return;
    }
    if (!file_->hasUnwrittenEdits())
        writeError_.clear();
}

} // namespace wp
