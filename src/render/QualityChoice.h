// The drawing quality a user picks: the frame rate's own choice, the lightest frames, the
// finest, or one step of the ladder held. Plain data and its names; knows nothing of GL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wp {

class PreferenceStore;

struct QualityChoice {
    enum class Mode {
        Automatic,    // the steps follow the frame rate
        BatterySaver, // the lightest step, always
        Best,         // the best step, always
        Step,         // step, always (0 the best)
    };
    Mode mode = Mode::Automatic;
    int step = 0; // Step only

    bool operator==(const QualityChoice&) const = default;
};

// "automatic", "battery-saver", "best" or a step's number; nullopt for anything else.
std::optional<QualityChoice> ParseQualityChoice(std::string_view text);
// The text ParseQualityChoice reads back.
std::string QualityChoiceName(const QualityChoice& choice);
// The words ParseQualityChoice takes, for messages.
inline constexpr std::string_view kQualityChoiceWords = "automatic, battery-saver, best or a step";

// The stored setting's value (0 automatic, 1 battery saver, 2 best), as a choice; nullopt
// out of range.
std::optional<QualityChoice> QualityChoiceFromSetting(int value);

// What a drawing with no frame rate to follow (a render, the page's reproducible run) draws
// at: the step held, and the best where the frame rate would choose.
QualityChoice WithoutFrameRate(const std::optional<QualityChoice>& chosen);

struct StoredQuality {
    QualityChoice choice; // automatic when the stored value cannot be read
    std::string problem;  // why the stored value was not used; "" when it was
};

// The stored "Drawing quality" setting's choice, for every host alike; a value that is no
// choice draws automatically, saying why.
StoredQuality ReadStoredQuality(PreferenceStore& store);

} // namespace wp
