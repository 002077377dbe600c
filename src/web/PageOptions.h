// What the page's address sets: preference keys (?ColorGradient_key=12, as hosts that pass
// a wallpaper's properties in the URL do) and the page's own run options. Standard library,
// the preference key table and the quality choice's names only, so it is tested like any
// library.
#pragma once

#include "platform/engine/Time.h"
#include "platform/host/PreferenceStore.h"
#include "render/QualityChoice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

struct PageOptions {
    PreferenceEdit preferences;        // every known key with a valid value, by its key
    std::optional<std::uint64_t> seed; // "seed": the random seed (default: a new one)
    // "dt" (seconds a frame, 0.001 to 1), "clock" (ISO local time), "warmup" (seconds)
    // and "frames": a reproducible run, stepped by dt from clock, warmed up without drawing,
    // then drawing that many frames and holding the last.
    std::optional<float> fixedStep;
    std::optional<DateTime> clock;
    std::optional<float> warmupSeconds;
    std::optional<int> frames;
    // "quality": the drawing quality for this load, as `wallpaper run --quality` (automatic,
    // battery-saver, best or a step's number); not stored, and a later change of the stored
    // setting changes it again. A reproducible run draws at it as `wallpaper render` does.
    std::optional<QualityChoice> quality;
    std::vector<std::string> problems; // one line for each parameter that was not used
};

// Reads a URL query ("?a=1&b=2", the leading '?' optional), with percent escapes and '+'
// as a space. A parameter that is unknown, malformed or out of range is named in problems
// and changes nothing.
PageOptions ParsePageOptions(std::string_view query);

// Applies the edit to store in one edit: decimal and list keys as strings, booleans as
// booleans, colours as ints.
void ApplyPreferences(PreferenceStore& store, const PreferenceEdit& edit);

} // namespace wp
