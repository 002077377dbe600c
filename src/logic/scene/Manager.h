// The scene manager: applies the settings to the camera, the active emitter, the active
// group and the background, frames the camera, installs trail gradients from the
// catalogue and rotates themes on the wall clock.
#pragma once

#include "platform/engine/Bounds.h"
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Texture.h"
#include "platform/engine/Time.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class Camera;
class SceneObject;
class Spline;

class Manager : public Component {
    WP_COMPONENT(Manager)
public:
    std::vector<glm::vec2> sceneBoardV; // portrait board, authored
    std::vector<glm::vec2> sceneBoardH; // landscape board, authored, unused
    std::vector<glm::vec2> sceneBoard;  // Init copies sceneBoardV here
    std::int32_t activeScene = 0;
    std::int32_t texW = 720;
    std::int32_t texH = 1280;
    bool isVisible = true;
    DateTime startTimer{}; // when the theme timer last started
    TimeSpan timeDelta{};  // elapsed time at the last per-frame check
    DateTime startCleanTimer{};
    TimeSpan timeCleanDelta{};
    Ref<SceneObject> CAM; // camera object, put at (0, 0, 10) by the framing
    float board = 0.6f;
    float smallBoard = 0.6f;
    float bigBoard = 3.6f;
    Bounds sceneBounds{};
    std::vector<Ref<Spline>> shapes;
    std::vector<Ref<Spline>> paths;
    std::vector<TextureRef> parTextures;
    Ref<SceneObject> activeParticle; // the active emitter
    Ref<SceneObject> activeGroup;    // the group that travels along the path
    std::int32_t activeShape = 0;
    std::int32_t activePath = 0;
    Ref<Camera> camera;
    float scrAspect = 0.0f;
    float symulationSpeed = 1.0f;
    float vertexDistance = 0.3f;
    std::int32_t minTime = 60;
    std::int32_t maxTime = 120;
    std::int32_t startMat = 0;
    std::int32_t endMat = 8;
    std::int32_t matNr = 0;
    std::int32_t startColor = 0;
    std::int32_t endColor = 23;
    std::int32_t colNr = 0;

    static Ref<Manager> _instance;

    // The stored manager, else the first in the scene, else a new one on "_manager".
    static Manager& instance();
    static bool isActive();

    // Start-up sequence, run after every settings load.
    void Init();

    void SetLongClick(bool longDoubleClick);
    void SetSpeedGyro(std::int32_t g);
    void SetSpeedCamera(std::int32_t p);
    void SetBackgroundColor(RgbaF bc);

    void LiveWallpaperOnVisibilityChanged(bool visible);
    void LiveWallpaperOnDesiredSizeChanged(std::int32_t desiredWidth, std::int32_t desiredHeight);
    void OnResolutionChange(glm::vec2 v);

    // Camera framing.
    void SetCameraInit();
    Bounds GetMaxBounds(SceneObject& g) const;
    void SetScreenAspect();

    // Behaviour, texture and speed.
    void SetBehaviorType(std::int32_t b);
    void SetMaterialType(std::int32_t m);
    void SetSymulationSpeed(std::int32_t s);

    // Installs catalogue entry g as the trail colour over lifetime of the active emitter.
    void SetColorGradientType(std::int32_t g);

    // Theme rotation.
    void SetRandom();
    void ChangeTheme();
    void ChangeMaterialType();
    void ChangeColorGradient();

    // Gradient export and conversions.
    void GetColors();
    static std::int32_t ColorToInt(RgbaF c);
    static std::string ToHexString(Rgba8 c);
    static std::string ToHexString(RgbaF color);
    static Rgba8 ToColor(std::int32_t hexVal);
    static std::int32_t HexToInt(std::string_view hex);

    void OnEnable() override;
    void OnDisable() override;
    void OnLateUpdate() override;
    void VisitFields(FieldVisitor& v) override;

private:
    friend struct ManagerTestAccess; // the tests reach the two private conversions

    static Rgba8 UIntToColor(std::uint32_t color);
    static float ToFloat(std::uint32_t l);

    // Gradient indices outside the catalogue already logged, so each is logged once.
    std::set<std::int32_t> reportedGradients_;
};

} // namespace wp
