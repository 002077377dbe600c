// Opens the settings screen on a multi-tap (mouse press or first touch beginning), when
// the openSettings setting allows it.
#pragma once

#include "platform/engine/Component.h"

#include <cstdint>
#include <string>

namespace wp {

class OpenPreferences : public Component {
    WP_COMPONENT(OpenPreferences)
public:
    std::string _settingsActivityClassName; // empty: the host's default settings screen
    bool _disableInPreview = true;          // ignore taps while the host shows the preview
    std::int32_t _numberOfTaps = 2;         // taps needed, 2..5
    float _maxTimeBetweenTaps = 0.25f;      // longest pause after a counted tap, seconds
    float _lastTapTime = 0.0f;              // real time of the last counted tap; 0 after a reset
    std::int32_t _currentTaps = 0;          // taps counted so far

    void ResetTimer();
    // Asks the host for the settings screen, unless openSettings is off.
    void DoAction();

    void OnUpdate() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
