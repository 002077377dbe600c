#include "interaction/AutoFPS.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/touch/TouchInput.h"
#include "settings/AndroidPreferences.h"

#include <cmath>

namespace wp {

namespace {
constexpr const char* kStartUpFPS = "StartUpFPS";
constexpr const char* kOnFingerDown = "OnFingerDown";
constexpr const char* kOnFingerUp = "OnFingerUp";
} // namespace

void AutoFPS::OnEnable() {
    TouchInput::OnFingerDown.Add(this, kOnFingerDown, [this](const Finger& f) { OnFingerDown(f); });
    TouchInput::OnFingerUp.Add(this, kOnFingerUp, [this](const Finger& f) { OnFingerUp(f); });
}

void AutoFPS::OnDisable() {
    TouchInput::OnFingerDown.Remove(this, kOnFingerDown);
    TouchInput::OnFingerUp.Remove(this, kOnFingerUp);
}

void AutoFPS::OnFingerDown(const Finger& /*finger*/) {
    if (!AndroidPreferences::instance().optimiseFPS)
        return;
    CancelInvoke(kStartUpFPS);
    startUPFrames = false;
    engine().SetTargetFrameRate(minFPS);
}

void AutoFPS::OnFingerUp(const Finger& /*finger*/) {
    if (!AndroidPreferences::instance().optimiseFPS)
        return;
    // Calls already pending stay pending; the later one finds the climb already on.
    Invoke(kStartUpFPS, timeToUpFPS, [this] { StartUpFPS(); });
}

void AutoFPS::StartUpFPS() {
    startUPFrames = true;
}

// One frame while optimiseFPS is on:
//   climbing and target < fps   -> target + ceil(smoothed frame time): +1 at any real rate
//   Escape or Menu down or held -> back to minFPS, climb off, pending climb cancelled
// The key test comes last, so a held key wins over the climb of the same frame.
void AutoFPS::OnUpdate() {
    const AndroidPreferences& prefs = AndroidPreferences::instance();
    if (!prefs.optimiseFPS)
        return;
    Engine& e = engine();
    if (startUPFrames && e.targetFrameRate() < prefs.fps) {
        const auto step = static_cast<int>(std::ceil(e.time().smoothDeltaTime()));
        e.SetTargetFrameRate(e.targetFrameRate() + step);
    }
    const Input& input = e.input();
    if (input.GetKeyDown(keys::kEscape) || input.GetKey(keys::kEscape) ||
        input.GetKeyDown(keys::kMenu) || input.GetKey(keys::kMenu)) {
        CancelInvoke(kStartUpFPS);
        startUPFrames = false;
        e.SetTargetFrameRate(minFPS);
    }
}

void AutoFPS::VisitFields(FieldVisitor& v) {
    v.Visit("startUPFrames", startUPFrames);
    v.Visit("minFPS", minFPS);
    v.Visit("timeToUpFPS", timeToUpFPS);
    v.Visit("timeScale", timeScale);
}

} // namespace wp
