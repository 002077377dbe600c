#include "render/QualityChoice.h"

#include <charconv>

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
    if (text.empty() || error != std::errc() || last != end || step < 0)
        return std::nullopt;
    return QualityChoice{Mode::Step, step};
}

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
    default:
        return std::nullopt;
    }
}

} // namespace wp
