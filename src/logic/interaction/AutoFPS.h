// The frame-rate governor: drops the frame-rate target to minFPS while a finger is down
// (or Escape / Menu is pressed) and, timeToUpFPS after a finger lifts, climbs back to the
// fps setting by one per frame. Acts only while optimiseFPS is on.
#pragma once

#include "platform/engine/Component.h"

#include <cstdint>

namespace wp {

struct Finger;

class AutoFPS : public Component {
    WP_COMPONENT(AutoFPS)
public:
    bool startUPFrames = false; // true while climbing back towards fps
    std::int32_t minFPS = 0;    // target while a finger is down; authored with the scene
    float timeToUpFPS = 0.0f;   // seconds from finger-up to the climb; authored with the scene
    float timeScale = 0.0f;     // not read

    void OnFingerDown(const Finger& finger);
    void OnFingerUp(const Finger& finger);
    // Runs only as the scheduled call "StartUpFPS".
    void StartUpFPS();

    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void VisitFields(FieldVisitor& v) override;
};

} // namespace wp
