#include "settings/AndroidPreferences.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/Singleton.h"
#include "platform/host/PreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "scene/Manager.h"
#include "settings/NumberText.h"

#include <stdexcept>

namespace wp {

Ref<AndroidPreferences> AndroidPreferences::_instance;

namespace {

constexpr const char* kAllGradients = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,"
                                      "21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,"
                                      "40";
constexpr const char* kAllBehaviors = "0,1,2,3,4,5,6,7,8,9,10,11";
constexpr const char* kAllParticleTypes = "0,1,2,3";

// Cut at every comma; entries keep their blanks and empty entries stay, so "" is one
// empty entry and "1,,2" three.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            entries.push_back(text.substr(start));
            return entries;
        }
        entries.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// The store keeps the background as 0xAARRGGBB; the wallpaper's background is always opaque.
RgbaF DecodeBackground(std::int32_t v) {
    Rgba8 c = AndroidPreferences::ToColor(v);
    c.a = 255;
    return ToRgbaF(c);
}

std::int32_t ReadDecimal(PreferenceStore& store, const std::string& key, const char* fallback) {
    return ParseDecimalInt32(store.GetString(key, fallback));
}

} // namespace

AndroidPreferences& AndroidPreferences::instance() {
    return FindOrCreateInstance(_instance, "_pref");
}

bool AndroidPreferences::isActive() {
    return IsInstanceActive(_instance);
}

void AndroidPreferences::OnCreate() {
    Init();
}

void AndroidPreferences::OnEnable() {
    WallpaperHost& host = engine().host();
    host.onPreferenceChanged.Add(
        this, "LiveWallpaperOnPreferenceChanged",
        [this](const std::string& key) { LiveWallpaperOnPreferenceChanged(key); });
    host.onCustomEventReceived.Add(this, "LiveWallpaper_CustomEventReceived",
                                   [this](const std::string& name, const std::string& data) {
                                       LiveWallpaper_CustomEventReceived(name, data);
                                   });
}

void AndroidPreferences::OnDisable() {
    WallpaperHost& host = engine().host();
    host.onPreferenceChanged.Remove(this, "LiveWallpaperOnPreferenceChanged");
    host.onCustomEventReceived.Remove(this, "LiveWallpaper_CustomEventReceived");
}

void AndroidPreferences::Init() {
    Engine& e = engine();
    PreferenceStore& store = e.host().preferences();

    // Key-table order: a value that fails to parse leaves every later field as it was.
    fps = ReadDecimal(store, fps_key, "60");
    e.SetTargetFrameRate(fps);
    randomTimer = ReadDecimal(store, randomTimer_key, "86400");

    randomColorGradient = store.GetBool(randomColorGradient_key, false);
    randomBehavior = store.GetBool(randomBehavior_key, false);
    randomParticle = store.GetBool(randomParticle_key, false);
    openSettings = store.GetBool(openSettings_key, true);
    longOpenSettings = store.GetBool(longOpenSettings_key, false);
    cameraGyroMove = store.GetBool(cameraGyroMove_key, true);
    e.input().gyro().enabled = cameraGyroMove;
    cameraMove = store.GetBool(cameraMove_key, false);
    optimiseFPS = store.GetBool(optimiseFPS_key, false);
    cameraGyroMoveAuto = store.GetBool(cameraGyroMoveAuto_key, false);

    gyroPower = ReadDecimal(store, gyroPower_key, "2");
    cameraPower = ReadDecimal(store, cameraPower_key, "2");
    simulationSpeed = ReadDecimal(store, simulationSpeed_key, "3");

    backgoundColor = DecodeBackground(store.GetInt(backgroundColor_key, HexToInt("000022")));

    colorGradient = ReadDecimal(store, colorGradient_key, "0");
    particleType = ReadDecimal(store, particleType_key, "0");
    behaviorType = ReadDecimal(store, behaviorType_key, "0");

    randomColorGradientList =
        SplitList(store.GetString(randomColorGradientList_key, kAllGradients));
    randomBehaviorList = SplitList(store.GetString(randomBehaviorList_key, kAllBehaviors));
    randomParticleTypeList =
        SplitList(store.GetString(randomParticleTypeList_key, kAllParticleTypes));

    Manager::instance().Init();
}

namespace {
void WriteBack(PreferenceStore& store, const std::string& key, std::int32_t value) {
    store.StartEditing();
    store.SetString(key, std::to_string(value));
    store.FinishEditing();
}
} // namespace

void AndroidPreferences::SetBehaviorType(std::int32_t b) {
    behaviorType = b;
    WriteBack(engine().host().preferences(), behaviorType_key, b);
}

void AndroidPreferences::SetColorGradientType(std::int32_t g) {
    colorGradient = g;
    WriteBack(engine().host().preferences(), colorGradient_key, g);
}

void AndroidPreferences::SetParticleType(std::int32_t p) {
    particleType = p;
    WriteBack(engine().host().preferences(), particleType_key, p);
}

std::int32_t AndroidPreferences::HexToInt(std::string_view hex) {
    // The "FF" in front makes a six-digit RRGGBB opaque; a seventh digit overflows.
    std::string text = "FF";
    text += hex;
    try {
        return ParseHexInt32(text);
    } catch (const std::out_of_range& e) {
        // Here too wide is the same conversion error as any text that does not parse.
        throw std::invalid_argument(e.what());
    }
}

Rgba8 AndroidPreferences::ToColor(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u), 255};
}

RgbaF AndroidPreferences::HexToColor(std::string_view hex) {
    return ToRgbaF(ToColor(HexToInt(hex)));
}

std::int32_t AndroidPreferences::ColorToInt(Rgba8 c) {
    const std::uint32_t u = (static_cast<std::uint32_t>(c.a) << 24) |
                            (static_cast<std::uint32_t>(c.r) << 16) |
                            (static_cast<std::uint32_t>(c.g) << 8) | c.b;
    return static_cast<std::int32_t>(u);
}

void AndroidPreferences::LiveWallpaperOnPreferenceChanged(const std::string& key) {
    Engine& e = engine();
    PreferenceStore& store = e.host().preferences();

    // Each row re-reads its key with the change default (three differ from the load
    // defaults), stores the field, then applies it. A parse error leaves the field as it was.
    if (key == openSettings_key) {
        openSettings = store.GetBool(key, true);
    } else if (key == longOpenSettings_key) {
        longOpenSettings = store.GetBool(key, false);
        Manager::instance().SetLongClick(longOpenSettings);
    } else if (key == cameraGyroMove_key) {
        cameraGyroMove = store.GetBool(key, true);
        e.input().gyro().enabled = cameraGyroMove;
        if (cameraGyroMove)
            Manager::instance().SetCameraInit();
    } else if (key == cameraGyroMoveAuto_key) {
        cameraGyroMoveAuto = store.GetBool(key, true);
    } else if (key == cameraMove_key) {
        cameraMove = store.GetBool(key, true);
    } else if (key == fps_key) {
        fps = ReadDecimal(store, key, "60");
        e.SetTargetFrameRate(fps);
    } else if (key == optimiseFPS_key) {
        optimiseFPS = store.GetBool(key, false);
        // Nothing schedules StartUpFPS on this component; the governor's own pending
        // ramp-up is its business and stays pending.
        CancelInvoke("StartUpFPS");
        e.SetTargetFrameRate(fps);
    } else if (key == randomTimer_key) {
        randomTimer = ReadDecimal(store, key, "3600");
        Manager::instance().SetRandom();
    } else if (key == randomColorGradient_key) {
        randomColorGradient = store.GetBool(key, false);
        Manager::instance().SetRandom();
    } else if (key == randomBehavior_key) {
        randomBehavior = store.GetBool(key, false);
        Manager::instance().SetRandom();
    } else if (key == randomParticle_key) {
        randomParticle = store.GetBool(key, false);
        Manager::instance().SetRandom();
    } else if (key == gyroPower_key) {
        gyroPower = ReadDecimal(store, key, "2");
        Manager::instance().SetSpeedGyro(gyroPower);
    } else if (key == cameraPower_key) {
        cameraPower = ReadDecimal(store, key, "2");
        Manager::instance().SetSpeedCamera(cameraPower);
    } else if (key == particleType_key) {
        particleType = ReadDecimal(store, key, "0");
        Manager::instance().SetMaterialType(particleType);
    } else if (key == behaviorType_key) {
        behaviorType = ReadDecimal(store, key, "0");
        Manager::instance().SetBehaviorType(behaviorType);
    } else if (key == colorGradient_key) {
        colorGradient = ReadDecimal(store, key, "0");
        Manager::instance().SetColorGradientType(colorGradient);
    } else if (key == randomColorGradientList_key) {
        randomColorGradientList = SplitList(store.GetString(key, kAllGradients));
    } else if (key == randomBehaviorList_key) {
        randomBehaviorList = SplitList(store.GetString(key, kAllBehaviors));
    } else if (key == randomParticleTypeList_key) {
        randomParticleTypeList = SplitList(store.GetString(key, kAllParticleTypes));
    } else if (key == simulationSpeed_key) {
        simulationSpeed = ReadDecimal(store, key, "3");
        Manager::instance().SetSymulationSpeed(simulationSpeed);
    }

    if (key == backgroundColor_key) {
        backgoundColor = DecodeBackground(store.GetInt(key, HexToInt("000022")));
        Manager::instance().SetBackgroundColor(backgoundColor);
    }
}

void AndroidPreferences::LiveWallpaper_CustomEventReceived(const std::string& eventName,
                                                           const std::string& /*eventData*/) {
    if (eventName != "reset")
        return;
    engine().host().preferences().DeleteAll();
    Init();
}

void AndroidPreferences::VisitFields(FieldVisitor& v) {
    v.Visit("fps_key", fps_key);
    v.Visit("longOpenSettings_key", longOpenSettings_key);
    v.Visit("openSettings_key", openSettings_key);
    v.Visit("optimiseFPS_key", optimiseFPS_key);
    v.Visit("cameraMove_key", cameraMove_key);
    v.Visit("cameraGyroMove_key", cameraGyroMove_key);
    v.Visit("gyroPower_key", gyroPower_key);
    v.Visit("cameraGyroMoveAuto_key", cameraGyroMoveAuto_key);
    v.Visit("cameraPower_key", cameraPower_key);
    v.Visit("randomTimer_key", randomTimer_key);
    v.Visit("randomColorGradient_key", randomColorGradient_key);
    v.Visit("randomBehavior_key", randomBehavior_key);
    v.Visit("randomParticle_key", randomParticle_key);
    v.Visit("simulationSpeed_key", simulationSpeed_key);
    v.Visit("colorGradient_key", colorGradient_key);
    v.Visit("backgroundColor_key", backgroundColor_key);
    v.Visit("particleType_key", particleType_key);
    v.Visit("behaviorType_key", behaviorType_key);
    v.Visit("randomColorGradientList_key", randomColorGradientList_key);
    v.Visit("randomBehaviorList_key", randomBehaviorList_key);
    v.Visit("randomParticleTypeList_key", randomParticleTypeList_key);

    v.Visit("randomTimer", randomTimer);
    v.Visit("randomWallpaper", randomWallpaper);
    v.Visit("randomColorGradient", randomColorGradient);
    v.Visit("randomBehavior", randomBehavior);
    v.Visit("randomParticle", randomParticle);
    v.Visit("openSettings", openSettings);
    v.Visit("longOpenSettings", longOpenSettings);
    v.Visit("cameraGyroMove", cameraGyroMove);
    v.Visit("cameraMove", cameraMove);
    v.Visit("optimiseFPS", optimiseFPS);
    v.Visit("fps", fps);
    v.Visit("cameraGyroMoveAuto", cameraGyroMoveAuto);
    v.Visit("gyroPower", gyroPower);
    v.Visit("cameraPower", cameraPower);
    v.Visit("particleType", particleType);
    v.Visit("behaviorType", behaviorType);
    v.Visit("colorGradient", colorGradient);
    v.Visit("simulationSpeed", simulationSpeed);
    v.Visit("randomColorGradientList", randomColorGradientList);
    v.Visit("randomBehaviorList", randomBehaviorList);
    v.Visit("randomParticleTypeList", randomParticleTypeList);
    v.Visit("backgoundColor", backgoundColor);
}

} // namespace wp
