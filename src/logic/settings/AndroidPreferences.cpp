/*
 * Keeps the wallpaper's settings in step with the host preference store. OnCreate loads them
 * through Init, which ends by running the scene manager; afterwards a change event re-reads one
 * key through a table whose rows name the key, the field and the follow-up that applies the value.
 * The setters go the other way, field first and then store. A "reset" event empties the store and
 * loads again. Most numbers and the lists are kept as text, the switches as booleans and the
 * background as an integer.
 */
#include "settings/AndroidPreferences.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/Singleton.h"
#include "platform/host/NumberText.h"
#include "platform/host/PreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "scene/Manager.h"

#include <stdexcept>
#include <variant>

namespace wp {

// Shared by instance() and isActive(); the component registration visits it too, since VisitFields
// covers only the instance fields.
Ref<AndroidPreferences> AndroidPreferences::_instance;

namespace {

// Cut at every comma; entries keep their blanks and empty entries stay, so "" is one
// empty entry and "1,,2" three.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            // The tail is pushed even when empty, so the result has one entry more than the text
            // has commas and is never empty.
            entries.push_back(text.substr(start));
            return entries;
        }
        entries.push_back(text.substr(start, comma - start));
        // After a trailing comma start equals the text's length, which find and substr both
        // accept: "4," gives "4" and "".
        start = comma + 1;
    }
}

// The store keeps the background as 0xAARRGGBB; the wallpaper's background is always opaque.
RgbaF DecodeBackground(std::int32_t v) {
    // The stored alpha is dropped: 0x80102030 becomes red 16, green 32, blue 48, alpha 255.
    Rgba8 c = AndroidPreferences::ToColor(v);
    c.a = 255;
    return ToRgbaF(c);
}

// The fallback stands in for a missing value only. Text that is present but does not parse throws
// out of here, before the caller's assignment, so the field keeps its old value.
std::int32_t ReadDecimal(PreferenceStore& store, const std::string& key,
                         std::string_view fallback) {
    return ParseDecimalInt32(store.GetString(key, std::string(fallback)));
}

// Entries stay as text and are not parsed here, so a malformed one cannot stop a load the way a
// bad decimal does.
std::vector<std::string> ReadList(PreferenceStore& store, const std::string& key,
                                  std::string_view fallback) {
    return SplitList(store.GetString(key, std::string(fallback)));
}

// Reads an integer rather than decimal text, so there is no parse step. The full load and the
// change handler share it and so use the same default and decoding.
RgbaF ReadBackground(PreferenceStore& store, const std::string& key) {
    return DecodeBackground(store.GetInt(key, setting::kBackgroundColor.defaultInt));
}

} // namespace

AndroidPreferences& AndroidPreferences::instance() {
    return FindOrCreateInstance(_instance, "_pref");
}

bool AndroidPreferences::isActive() {
    return IsInstanceActive(_instance);
}

// Init reaches Manager::instance(), so creating this component also finds or creates the manager.
void AndroidPreferences::OnCreate() {
    Init();
}

void AndroidPreferences::OnEnable() {
    WallpaperHost& host = engine().host();
    // Each subscription is identified by this component and a name; OnDisable must pass the same
    // names to remove them.
    host.onPreferenceChanged.Add(
        this, "LiveWallpaperOnPreferenceChanged",
        [this](const std::string& key) { LiveWallpaperOnPreferenceChanged(key); });
    host.onCustomEventReceived.Add(this, "LiveWallpaper_CustomEventReceived",
                                   [this](const std::string& name, const std::string& data) {
                                       LiveWallpaper_CustomEventReceived(name, data);
                                   });
}

// The handlers capture this, so they must not stay subscribed once the component is gone. A change
// reported while disabled is not picked up until the next Init or another change to the same key.
void AndroidPreferences::OnDisable() {
    WallpaperHost& host = engine().host();
    host.onPreferenceChanged.Remove(this, "LiveWallpaperOnPreferenceChanged");
    host.onCustomEventReceived.Remove(this, "LiveWallpaper_CustomEventReceived");
}

void AndroidPreferences::Init() {
    Engine& e = engine();
    PreferenceStore& store = e.host().preferences();

    // Key-table order, each with the table's load default: a value that fails to parse
    // leaves every later field as it was.
    using namespace setting;
    fps = ReadDecimal(store, fps_key, kFps.defaultText);
    // Applied right here, so the new frame rate holds even if a later value fails to parse and the
    // manager is not run.
    e.SetTargetFrameRate(fps);
    randomTimer = ReadDecimal(store, randomTimer_key, kRandomTimer.defaultText);

    randomColorGradient = store.GetBool(randomColorGradient_key, kRandomColorGradient.defaultBool);
    randomBehavior = store.GetBool(randomBehavior_key, kRandomBehavior.defaultBool);
    randomParticle = store.GetBool(randomParticle_key, kRandomParticle.defaultBool);
    openSettings = store.GetBool(openSettings_key, kOpenSettings.defaultBool);
    longOpenSettings = store.GetBool(longOpenSettings_key, kLongOpenSettings.defaultBool);
    cameraGyroMove = store.GetBool(cameraGyroMove_key, kCameraGyroMove.defaultBool);
    // Likewise applied before the remaining decimals are read, so the sensor already follows the
    // setting if one of them stops the load.
    e.input().gyro().enabled = cameraGyroMove;
    cameraMove = store.GetBool(cameraMove_key, kCameraMove.defaultBool);
    optimiseFPS = store.GetBool(optimiseFPS_key, kOptimiseFps.defaultBool);
    cameraGyroMoveAuto = store.GetBool(cameraGyroMoveAuto_key, kCameraGyroMoveAuto.defaultBool);

    gyroPower = ReadDecimal(store, gyroPower_key, kGyroPower.defaultText);
    cameraPower = ReadDecimal(store, cameraPower_key, kCameraPower.defaultText);
    simulationSpeed = ReadDecimal(store, simulationSpeed_key, kSimulationSpeed.defaultText);

    // The position matters on failure: bad gyroPower text above leaves the old background, while
    // bad colorGradient text below comes too late to do so.
    backgoundColor = ReadBackground(store, backgroundColor_key);

    colorGradient = ReadDecimal(store, colorGradient_key, kColorGradient.defaultText);
    particleType = ReadDecimal(store, particleType_key, kParticleType.defaultText);
    behaviorType = ReadDecimal(store, behaviorType_key, kBehaviorType.defaultText);

    randomColorGradientList =
        ReadList(store, randomColorGradientList_key, kRandomColorGradientList.defaultText);
    randomBehaviorList = ReadList(store, randomBehaviorList_key, kRandomBehaviorList.defaultText);
    randomParticleTypeList =
        ReadList(store, randomParticleTypeList_key, kRandomParticleTypeList.defaultText);

    // Kept last so that the manager's start-up sequence runs on a complete set of fields, not a
    // half-loaded one.
    Manager::instance().Init();
}

namespace {
// Stores decimal text because ReadDecimal is what reads these keys back; 7 is written as "7". Each
// value gets its own editing bracket.
void WriteBack(PreferenceStore& store, const std::string& key, std::int32_t value) {
    store.StartEditing();
    store.SetString(key, std::to_string(value));
    store.FinishEditing();
}
} // namespace

// If the host reports this write as a change, the key's row re-reads the same value and then hands
// it to the manager.
void AndroidPreferences::SetBehaviorType(std::int32_t b) {
    behaviorType = b;
    WriteBack(engine().host().preferences(), behaviorType_key, b);
}

void AndroidPreferences::SetColorGradientType(std::int32_t g) {
    colorGradient = g;
    WriteBack(engine().host().preferences(), colorGradient_key, g);
}

// The manager knows this same number as its material type: the change row passes it to
// SetMaterialType.
void AndroidPreferences::SetParticleType(std::int32_t p) {
    particleType = p;
    WriteBack(engine().host().preferences(), particleType_key, p);
}

// For "102030" the text parsed is "FF102030", which as a signed integer is -15720400.
std::int32_t AndroidPreferences::HexToInt(std::string_view hex) {
    // The "FF" in front makes a six-digit RRGGBB opaque; a seventh digit overflows.
    std::string text = "FF";
    // Short text is not padded: "F00" becomes FFF00, which ToColor splits into red 15, green 255,
    // blue 0.
    text += hex;
    try {
        return ParseHexInt32(text);
    } catch (const std::out_of_range& e) {
        // Here too wide is the same conversion error as any text that does not parse.
        throw std::invalid_argument(e.what());
    }
}

Rgba8 AndroidPreferences::ToColor(std::int32_t v) {
    // Each narrowing to eight bits drops whatever lies above the wanted channel: 0xFF102030
    // shifted by 16 is 0xFF10, cut to 0x10, and shifted by 8 is 0xFF1020, cut to 0x20.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u), 255};
}

// Text that does not parse, or has more than six digits, leaves as std::invalid_argument from
// HexToInt.
RgbaF AndroidPreferences::HexToColor(std::string_view hex) {
    return ToRgbaF(ToColor(HexToInt(hex)));
}

// Channels are widened to unsigned first, because a promoted int shifted by 24 would reach the
// sign bit for alpha 128 and up. Red 16, green 32, blue 48, alpha 255 gives -15720400; ToColor
// restores the colour but not an alpha other than 255.
std::int32_t AndroidPreferences::ColorToInt(Rgba8 c) {
    const std::uint32_t u = (static_cast<std::uint32_t>(c.a) << 24) |
                            (static_cast<std::uint32_t>(c.r) << 16) |
                            (static_cast<std::uint32_t>(c.g) << 8) | c.b;
    return static_cast<std::int32_t>(u);
}

namespace {
using Prefs = AndroidPreferences;

// What a row re-reads its key into, and the default when the key holds no value: the
// table's load default, except in the three rows that say otherwise.
struct BoolField {
    // A pointer to member lets the constant table name a field without an instance; the handler
    // binds it to this.
    bool Prefs::*field;
    bool changeDefault;
};
// The default is text so that it goes through the same parser as a stored value.
struct DecimalField {
    std::int32_t Prefs::*field;
    std::string_view changeDefault;
};
// Same layout as DecimalField, but a separate type, because the type is what selects the reader.
struct ListField {
    std::vector<std::string> Prefs::*field;
    std::string_view changeDefault;
};

// One changed key: the key field it is compared with, the field it sets, and then what
// applies the new value (nothing when null).
struct ChangeRow {
    // Points at the key field, not at its text, since a scene may author a different key.
    std::string Prefs::*key;
    std::variant<BoolField, DecimalField, ListField> reread;
    // A plain function pointer accepts only lambdas without captures, so the component and the
    // engine come in as arguments.
    void (*then)(Prefs& p, Engine& e) = nullptr;
};

// Shared by the rows for the rotation interval and the three random switches; the manager alone is
// needed, so both parameters go unused.
void RestartThemeTimer(Prefs&, Engine&) {
    Manager::instance().SetRandom();
}

// In comparison order; the first row whose key field holds the changed key runs.
using namespace setting;
// Covers every key field except backgroundColor_key, which the handler compares itself. A new
// setting needs a row here as well as a read in Init, or changes to it wait for the next full
// load.
constexpr ChangeRow kChangeRows[] = {
    {&Prefs::openSettings_key, BoolField{&Prefs::openSettings, kOpenSettings.defaultBool}},
    {&Prefs::longOpenSettings_key,
     BoolField{&Prefs::longOpenSettings, kLongOpenSettings.defaultBool},
     [](Prefs& p, Engine&) { Manager::instance().SetLongClick(p.longOpenSettings); }},
    {&Prefs::cameraGyroMove_key, BoolField{&Prefs::cameraGyroMove, kCameraGyroMove.defaultBool},
     [](Prefs& p, Engine& e) {
         e.input().gyro().enabled = p.cameraGyroMove;
         // The sensor switch above runs both ways, but the camera is framed again only when the
         // option goes on.
         if (p.cameraGyroMove)
             Manager::instance().SetCameraInit();
     }},
    {&Prefs::cameraGyroMoveAuto_key, BoolField{&Prefs::cameraGyroMoveAuto, true}}, // load: false
    {&Prefs::cameraMove_key, BoolField{&Prefs::cameraMove, true}},                 // load: false
    {&Prefs::fps_key, DecimalField{&Prefs::fps, kFps.defaultText},
     [](Prefs& p, Engine& e) { e.SetTargetFrameRate(p.fps); }},
    {&Prefs::optimiseFPS_key, BoolField{&Prefs::optimiseFPS, kOptimiseFps.defaultBool},
     [](Prefs& p, Engine& e) {
         // Nothing schedules StartUpFPS on this component; the governor's own pending
         // ramp-up is its business and stays pending.
         p.CancelInvoke("StartUpFPS");
         // Runs for on and off alike, so the target returns to the fps setting at the moment of
         // the change.
         e.SetTargetFrameRate(p.fps);
     }},
    {&Prefs::randomTimer_key, DecimalField{&Prefs::randomTimer, "3600"}, // load: a day
     RestartThemeTimer},
    {&Prefs::randomColorGradient_key,
     BoolField{&Prefs::randomColorGradient, kRandomColorGradient.defaultBool}, RestartThemeTimer},
    {&Prefs::randomBehavior_key, BoolField{&Prefs::randomBehavior, kRandomBehavior.defaultBool},
     RestartThemeTimer},
    {&Prefs::randomParticle_key, BoolField{&Prefs::randomParticle, kRandomParticle.defaultBool},
     RestartThemeTimer},
    {&Prefs::gyroPower_key, DecimalField{&Prefs::gyroPower, kGyroPower.defaultText},
     [](Prefs& p, Engine&) { Manager::instance().SetSpeedGyro(p.gyroPower); }},
    {&Prefs::cameraPower_key, DecimalField{&Prefs::cameraPower, kCameraPower.defaultText},
     [](Prefs& p, Engine&) { Manager::instance().SetSpeedCamera(p.cameraPower); }},
    {&Prefs::particleType_key, DecimalField{&Prefs::particleType, kParticleType.defaultText},
     [](Prefs& p, Engine&) { Manager::instance().SetMaterialType(p.particleType); }},
    {&Prefs::behaviorType_key, DecimalField{&Prefs::behaviorType, kBehaviorType.defaultText},
     [](Prefs& p, Engine&) { Manager::instance().SetBehaviorType(p.behaviorType); }},
    {&Prefs::colorGradient_key, DecimalField{&Prefs::colorGradient, kColorGradient.defaultText},
     [](Prefs& p, Engine&) { Manager::instance().SetColorGradientType(p.colorGradient); }},
    {&Prefs::randomColorGradientList_key,
     ListField{&Prefs::randomColorGradientList, kRandomColorGradientList.defaultText}},
    {&Prefs::randomBehaviorList_key,
     ListField{&Prefs::randomBehaviorList, kRandomBehaviorList.defaultText}},
    {&Prefs::randomParticleTypeList_key,
     ListField{&Prefs::randomParticleTypeList, kRandomParticleTypeList.defaultText}},
    {&Prefs::simulationSpeed_key,
     DecimalField{&Prefs::simulationSpeed, kSimulationSpeed.defaultText},
     [](Prefs& p, Engine&) { Manager::instance().SetSymulationSpeed(p.simulationSpeed); }},
};

// Merges several lambdas into one callable, so std::visit picks the branch by the row's type. A
// type added to the variant without a matching lambda fails to compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };
// Deduces the pack from the lambdas, whose types have no names to write out.
template <class... F> Overloaded(F...) -> Overloaded<F...>;
} // namespace

// For example, when randomTimer_key's value changes to "900", its row sets randomTimer to 900,
// SetRandom runs and the loop ends. A key that matches nothing changes nothing.
void AndroidPreferences::LiveWallpaperOnPreferenceChanged(const std::string& key) {
    Engine& e = engine();
    PreferenceStore& store = e.host().preferences();

    // A parse error leaves the field as it was and skips the row's follow-up.
    for (const ChangeRow& row : kChangeRows) {
        if (key != this->*row.key)
            continue;
        std::visit(
            Overloaded{
                [&](const BoolField& f) { this->*f.field = store.GetBool(key, f.changeDefault); },
                [&](const DecimalField& f) {
                    this->*f.field = ReadDecimal(store, key, f.changeDefault);
                },
                [&](const ListField& f) { this->*f.field = ReadList(store, key, f.changeDefault); },
            },
            row.reread);
        // Must follow the assignment: the follow-ups take the new value from the field, not from
        // the store.
        if (row.then)
            row.then(*this, e);
        break;
    }

    // Compared after the table whichever row ran: it can match only when none did.
    if (key == backgroundColor_key) {
        // The background is stored as an integer, a kind the row variant does not hold, hence this
        // branch of its own.
        backgoundColor = ReadBackground(store, key);
        Manager::instance().SetBackgroundColor(backgoundColor);
    }
}

void AndroidPreferences::LiveWallpaper_CustomEventReceived(const std::string& eventName,
                                                           const std::string& /*eventData*/) {
    if (eventName != "reset")
        return;
    // Emptied before Init, which then finds no values and takes the load defaults; the other way
    // round it would reload the old settings. cameraMove therefore ends up false here, although
    // its change row falls back to true.
    engine().host().preferences().DeleteAll();
    Init();
}

void AndroidPreferences::VisitFields(FieldVisitor& v) {
    // The key texts are visited along with the values because a scene may author its own.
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

    // From here on come the current values, including randomWallpaper, which Init does not load.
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
    // The string repeats the member's own spelling, as the other entries do.
    v.Visit("backgoundColor", backgoundColor);
}

} // namespace wp
