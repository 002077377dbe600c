/*
 * Converts a quality choice between its text, its stored number and the struct. ReadStoredQuality
 * chains the steps for a saved setting: text to integer, range check, then
 * QualityChoiceFromSetting, with automatic and a message when any of them fails. Typed text takes
 * the separate route through ParseQualityChoice, which also accepts step numbers.
 */
#include "render/QualityChoice.h"

#include "platform/host/NumberText.h"
#include "platform/host/PreferenceKeyTable.h"
#include "platform/host/PreferenceStore.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace wp {

std::optional<QualityChoice> ParseQualityChoice(std::string_view text) {
    using Mode = QualityChoice::Mode;
    if (text == "automatic" || text == "auto")
        return QualityChoice{Mode::Automatic};
    if (text == "battery-saver" || text == "saver")
        return QualityChoice{Mode::BatterySaver};
    if (text == "best")
        return QualityChoice{Mode::Best};
    int step = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, step);
    // from_chars stops at the first character it cannot use, so "3x" is caught by last != end; it
    // takes a minus sign, hence the step < 0 test, and reports overflow through error. A large
    // step passes, as the ladder's length is not known here.
    if (text.empty() || error != std::errc() || last != end || step < 0)
        return std::nullopt;
    return QualityChoice{Mode::Step, step};
}

// Gives the long names only, so "auto" parsed and named again becomes "automatic".
std::string QualityChoiceName(const QualityChoice& choice) {
    switch (choice.mode) {
    case QualityChoice::Mode::Automatic:
        return "automatic";
    case QualityChoice::Mode::BatterySaver:
        return "battery-saver";
    case QualityChoice::Mode::Best:
        return "best";
    case QualityChoice::Mode::Step:
        return std::to_string(choice.step);
    }
    return "automatic";
}

std::optional<QualityChoice> QualityChoiceFromSetting(int value) {
    switch (value) {
    case 0:
        return QualityChoice{QualityChoice::Mode::Automatic};
    case 1:
        return QualityChoice{QualityChoice::Mode::BatterySaver};
    case 2:
        return QualityChoice{QualityChoice::Mode::Best};
    // A held step has no stored number, so it also cannot come from the setting.
    default:
        return std::nullopt;
    }
}

QualityChoice WithoutFrameRate(const std::optional<QualityChoice>& chosen) {
    if (!chosen || chosen->mode == QualityChoice::Mode::Automatic)
        return QualityChoice{QualityChoice::Mode::Best};
    return *chosen;
}

StoredQuality ReadStoredQuality(PreferenceStore& store) {
    const SettingKey& key = setting::kDesktopQuality;
    const std::string name(key.key);
    const std::string text = store.GetString(name, std::string(key.defaultText));
    // Stays empty when the text is no integer, is out of the key's range or names no mode; all
    // three end in the one message below.
    std::optional<QualityChoice> choice;
    try {
        const std::int32_t value = ParseDecimalInt32(text);
        if (value >= key.range.min && value <= key.range.max)
            choice = QualityChoiceFromSetting(value);
    } catch (const std::invalid_argument&) {
    }
    if (choice)
        return {*choice, {}};
    // A default QualityChoice is automatic; the quoted text is cut to 32 characters to keep a long
    // stored value from swelling the message.
    return {QualityChoice{}, name + " \"" + text.substr(0, 32) +
                                 "\" is not 0 (automatic), 1 (battery saver) or 2 (best); "
                                 "drawing automatically"};
}

} // namespace wp
