#include "interaction/OpenPreferences.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/host/WallpaperHost.h"
#include "settings/AndroidPreferences.h"

namespace wp {

void OpenPreferences::ResetTimer() {
    _lastTapTime = 0.0f;
    _currentTaps = 0;
}

void OpenPreferences::DoAction() {
    if (!AndroidPreferences::instance().openSettings)
        return;
    WallpaperHost& host = engine().host();
    if (_settingsActivityClassName.empty())
        host.StartDefaultSettingsActivity();
    else
        host.StartActivity(_settingsActivityClassName);
}

// One frame, in this order:
//   preview and _disableInPreview   -> nothing counted, nothing reset
//   now - _lastTapTime > max pause  -> count back to 0 (a reset time of 0 keeps it there)
//   mouse press or first touch Began -> one tap, however many of them
//   count reaches _numberOfTaps     -> count back to 0, then open the settings
void OpenPreferences::OnUpdate() {
    Engine& e = engine();
    if (_disableInPreview && e.host().isPreview())
        return;
    const Time& time = e.time();
    if (time.realtimeSinceStartup() - _lastTapTime > _maxTimeBetweenTaps)
        ResetTimer();

    const Input& input = e.input();
    const bool tapped = input.GetMouseButtonDown(0) ||
                        (input.touchCount() > 0 && input.GetTouch(0).phase == TouchPhase::Began);
    if (!tapped)
        return;
    _lastTapTime = time.realtimeSinceStartup();
    ++_currentTaps;
    if (_currentTaps >= _numberOfTaps) {
        ResetTimer();
        DoAction();
    }
}

void OpenPreferences::VisitFields(FieldVisitor& v) {
    v.Visit("_settingsActivityClassName", _settingsActivityClassName);
    v.Visit("_disableInPreview", _disableInPreview);
    v.Visit("_numberOfTaps", _numberOfTaps);
    v.Visit("_maxTimeBetweenTaps", _maxTimeBetweenTaps);
    v.Visit("_lastTapTime", _lastTapTime);
    v.Visit("_currentTaps", _currentTaps);
}

} // namespace wp
