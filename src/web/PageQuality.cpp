#include "web/PageQuality.h"

#include "platform/host/NumberText.h"
#include "platform/host/PreferenceKeyTable.h"

#include <stdexcept>

namespace wp {

StoredQuality ReadStoredQuality(PreferenceStore& store) {
    const SettingKey& key = setting::kDesktopQuality;
    const std::string name(key.key);
    const std::string text = store.GetString(name, std::string(key.defaultText));
    std::optional<QualityChoice> choice;
    try {
        const std::int32_t value = ParseDecimalInt32(text);
        if (value >= key.range.min && value <= key.range.max)
            choice = QualityChoiceFromSetting(value);
    } catch (const std::invalid_argument&) {
    }
    if (choice)
        return {*choice, {}};
    return {QualityChoice{}, name + " \"" + text.substr(0, 32) +
                                 "\" is not 0 (automatic), 1 (battery saver) or 2 (best); "
                                 "drawing automatically"};
}

QualityChoice ReproducibleQuality(const std::optional<QualityChoice>& fromAddress) {
    if (!fromAddress || fromAddress->mode == QualityChoice::Mode::Automatic)
        return QualityChoice{QualityChoice::Mode::Best};
    return *fromAddress;
}

} // namespace wp
