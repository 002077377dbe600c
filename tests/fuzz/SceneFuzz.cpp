// A scene file with the shape and path files it names. The input is the scene text, then,
// after each NUL byte, the text of shapes/fuzz.json and of paths/fuzz.json, written next to
// the scene so its "source" entries can name them. Any input loads or is refused with a
// SceneError and leaves nothing behind; a scene that loads runs a few frames.
#include "FuzzTarget.h"

#include "content/AllComponents.h"
#include "content/SceneError.h"
#include "content/SceneLoader.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The scene's folder, one per process, removed at exit.
const fs::path& Folder() {
    struct Dir {
        fs::path path;
        Dir() {
            path = fs::temp_directory_path() / ("wp-fuzz-scene-" + std::to_string(::getpid()));
            fs::create_directories(path / "shapes");
            fs::create_directories(path / "paths");
        }
        ~Dir() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

void Write(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Emitters up to the scene bounds are allowed and cost what they cost (measured in the
// benchmarks); thousands of runs at a gigabyte each would only measure the allocator. So
// sizes within the bounds but past these are skipped; sizes past the bounds are loaded,
// since refusing them is what is tested.
struct LargeEmitter {
    const char* field;
    std::int64_t largestRun;
    std::int64_t bound;
};
constexpr LargeEmitter kLargeEmitter[] = {{"maxParticles", 5'000, 1'000'000},
                                          {"maxPointsPerTrail", 256, 4096}};

// Objects nest at most 128 deep, two JSON levels each, and their fields a few below: nothing
// deeper is a field the loader takes, and a deeper value must not run the harness's own
// stack out before the loader sees it.
constexpr int kDeepest = 2 * 128 + 8;

bool AsksForLargeEmitter(const nlohmann::json& j, int depth = 0) {
    if (depth > kDeepest)
        return false;
    if (j.is_object()) {
        for (const auto& item : j.items()) {
            const nlohmann::json& v = item.value();
            for (const LargeEmitter& large : kLargeEmitter) {
                if (item.key() == large.field && v.is_number_integer() &&
                    v.get<std::int64_t>() > large.largestRun &&
                    v.get<std::int64_t>() <= large.bound)
                    return true;
            }
            if (AsksForLargeEmitter(v, depth + 1))
                return true;
        }
    } else if (j.is_array()) {
        for (const nlohmann::json& v : j) {
            if (AsksForLargeEmitter(v, depth + 1))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? input.find('\0', from) : std::string_view::npos;
        parts[i] =
            input.substr(std::min(from, input.size()),
                         end == std::string_view::npos ? std::string_view::npos : end - from);
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    const nlohmann::json doc = nlohmann::json::parse(parts[0], nullptr, false);
    if (!doc.is_discarded() && AsksForLargeEmitter(doc))
        return 0;
    for (int i = 1; i < 3; ++i) {
        const nlohmann::json file = nlohmann::json::parse(parts[i], nullptr, false);
        if (!file.is_discarded() && AsksForLargeEmitter(file))
            return 0;
    }

    const fs::path& folder = Folder();
    Write(folder / "shapes" / "fuzz.json", parts[1]);
    Write(folder / "paths" / "fuzz.json", parts[2]);

    static wp::ComponentRegistry registry = [] {
        wp::ComponentRegistry r;
        wp::RegisterAllComponents(r);
        return r;
    }();
    const wp::SceneLoader loader(registry);
    wp::Engine engine;
    engine.time().SetFixedStep(1.0f / 30.0f);
    engine.screen().width = 1080;
    engine.screen().height = 1920;
    try {
        loader.LoadText(engine.scene(), parts[0], (folder / "fuzz.json").string(),
                        wp::AssetSource(folder));
    } catch (const wp::SceneError&) {
        FUZZ_CHECK(engine.scene().objects().empty());
        return 0;
    }
    for (int frame = 0; frame < 3; ++frame)
        engine.Step(1.0 / 30);
    return 0;
}
