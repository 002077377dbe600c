// The events file of `simulate` and `render`. Any text is read or refused with one
// std::runtime_error naming the entry; a file that reads is applied, frame by frame, to the
// default scene in a headless session, as those commands do.
#include "FuzzTarget.h"

#include "desktop/session/EventScript.h"
#include "desktop/session/Session.h"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

// Frames run for an input that reads: enough for taps to come up and fingers to move.
constexpr int kFrames = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<wp::EventScript> script;
    try {
        script = wp::EventScript::Parse(text, "fuzz.json");
    } catch (const std::runtime_error&) {
        return 0;
    }
    wp::SessionOptions options;
    options.fixedStep = 1.0f / 30.0f;
    options.clock = wp::DateTime{638'000'000'000'000'000}; // a day in 2022
    options.decodeTextures = false;
    options.size = {270, 480};
    wp::Session session(options);
    for (int frame = 0; frame < kFrames; ++frame) {
        script->ApplyDue(frame, session);
        session.Step(1.0 / 30);
    }
    return 0;
}
