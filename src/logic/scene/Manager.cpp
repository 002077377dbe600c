/*
 * Applies the stored wallpaper preferences to the camera, the emitter and the spline walker, and
 * swaps them at random intervals. Init pushes the preferences through the setters, which act on
 * the scene but do not store anything in the preferences. OnLateUpdate measures the time since
 * startTimer and calls ChangeTheme, which draws new entries, stores them in the preferences and
 * runs the same setters. OnEnable and OnDisable connect and disconnect the host's visibility and
 * size events. Further operations step through textures and gradients by hand, or log the current
 * trail gradient as text by way of the colour conversions.
 */
#include "scene/Manager.h"

#include "camera/CameraGyroRot.h"
#include "camera/RotateSinCos.h"
#include "interaction/OpenPreferences.h"
#include "motion/DeviceChange.h"
#include "motion/ParticlesFollowBezier.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/FloatChars.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Singleton.h"
#include "platform/host/WallpaperHost.h"
#include "platform/spline/Spline.h"
#include "platform/spline/SplineWalker.h"
#include "scene/GradientCatalogue.h"
#include "scene/SetTravelTime.h"
#include "settings/AndroidPreferences.h"
#include "platform/host/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <stdexcept>

namespace wp {

Ref<Manager> Manager::_instance;

namespace {

// Behaviour b streams the particles along shapes[kBehaviorShape[b]]; all use path 1.
constexpr std::array<std::int32_t, 12> kBehaviorShape{4, 7, 1, 2, 5, 6, 3, 8, 9, 10, 11, 0};
constexpr std::int32_t kBehaviorPath = 1;

// One selectable speed: index 3 gives speed 1.0 with travel times of 60 to 120 seconds. Both
// bounds shrink as the speed rises, so a faster simulation goes with shorter trips.
struct SpeedStep {
    float simulationSpeed;
    std::int32_t minTime, maxTime; // travel time bounds, seconds
};
constexpr std::array<SpeedStep, 7> kSpeedSteps{{{0.3f, 80, 140},
                                                {0.5f, 75, 135},
                                                {0.7f, 70, 130},
                                                {1.0f, 60, 120},
                                                {2.0f, 40, 100},
                                                {2.5f, 35, 90},
                                                {3.0f, 25, 70}}};

// Values for the camera's orthographicSize. Portrait uses the first whatever the scene's shape;
// landscape picks among the other three by how close to square the scene's bounds are.
constexpr float kPortraitSize = 2.55f;
constexpr float kSquareContentSize = 1.43f;     // landscape, w / h quotient 1
constexpr float kSquareContentWideSize = 1.22f; // landscape, quotient 2 and more
constexpr float kLongContentSize = 2.55f;

// Fixed text for the alpha part of the GetColors output. It repeats the catalogue's shared
// envelope and does not read the alpha keys of the gradient being logged, so a change to that
// envelope has to be made here too.
constexpr const char* kAlphaText = "gak[0].alpha = 0f; gak[0].time = 0.0f; gak[1].alpha = 1f; "
                                   "gak[1].time = 0.03f; gak[2].alpha = 1f; gak[2].time = 0.97f; "
                                   "gak[3].alpha = 0f; gak[3].time = 1f;";

// Does not return, which is what lets the callers below use a pointer right after their null check
// without an else branch.
[[noreturn]] void Missing(const Manager& m, const char* what) {
    throw std::runtime_error("Manager on \"" + m.sceneObject().name() + "\": " + what);
}

SceneObject& Need(const Manager& m, const Ref<SceneObject>& ref, const char* what) {
    SceneObject* o = ref.get();
    if (!o)
        Missing(m, what);
    return *o;
}

// Looks the component up on each call and caches nothing, so the setters work with whatever is on
// the object at that moment.
template <class T> T& NeedComponent(const Manager& m, SceneObject& o, const char* what) {
    T* c = o.GetComponent<T>();
    if (!c)
        Missing(m, what);
    return *c;
}

template <class T>
const T& At(const std::vector<T>& list, std::int32_t index, const char* listName) {
    // The vector's own operator[] does no range check, so a bad stored or authored index is
    // stopped here, with the list's name and size in the message.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        throw std::out_of_range(std::string("Manager: index ") + std::to_string(index) +
                                " is outside " + listName + " (" + std::to_string(list.size()) +
                                " entries)");
    }
    return list[static_cast<std::size_t>(index)];
}

// The general format with 7 significant digits: correctly rounded, no trailing zeros,
// fixed notation for exponents -5 < e < 7, else d.ddddddE+XX; decimal separator from the
// given locale's numeric facet.
std::string FormatGeneral7(float value, char decimalPoint) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to 0 as well, so it prints as "0" without a sign.
    if (value == 0.0f)
        return "0";
    // The longest finite result, such as -1.234568e-38, takes 13 characters, so 32 leave ample
    // room.
    char buf[32];
    // Locale-independent "d.dddddde[+-]XX", rounded from the float's exact value.
    const auto res = FloatToChars(buf, buf + sizeof buf, static_cast<double>(value),
                                   std::chars_format::scientific, 6);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = sci.front() == '-';
    const std::string_view body = negative ? sci.substr(1) : sci;
    const std::size_t ePos = body.find('e');
    std::string digits;
    // Collects the seven digits without the point. For 0.03 the text is 3.000000e-02, so digits
    // becomes 3000000, is trimmed to 3 below, and the exponent is -2.
    for (char c : body.substr(0, ePos)) {
        if (c != '.')
            digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    const std::string_view expText = body.substr(ePos + 1);
    // from_chars accepts a minus sign but not a plus, so a leading plus is stepped over.
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0),
                    expText.data() + expText.size(), exponent);

    std::string out = negative ? "-" : "";
    if (exponent > -5 && exponent < 7) {
        if (exponent >= 0) {
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            // No fraction is left, so zeros fill up the integer part: 1500 has digits 15 and
            // exponent 3, needs four integer digits and gets two zeros appended.
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                // The point falls inside the digits: 12.5 has digits 125 and exponent 1, so two
                // digits go before the point and one after it.
                out += digits.substr(0, intDigits);
                out += decimalPoint;
                out += digits.substr(intDigits);
            }
        } else {
            out += '0';
            out += decimalPoint;
            // An exponent of -1 needs no zero after the point, and -2 needs one: 0.03 is built as
            // "0", the point, "0" and "3".
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return out;
    }
    // Exponent notation, with the point left out when there is a single digit: 1.5e10 becomes
    // 1.5E+10 and 2e-7 becomes 2E-07.
    out += digits.front();
    if (digits.size() > 1) {
        out += decimalPoint;
        out += digits.substr(1);
    }
    // Capital E, a sign and at least two exponent digits.
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out += exponent < 0 ? "E-" : "E+";
    if (magnitude < 10)
        out += '0';
    out += std::to_string(magnitude);
    return out;
}

// Uniform in 0..size-1, or -1 for an empty list.
std::int32_t DrawIndex(Random& random, std::size_t size) {
    // An empty list takes no number from the generator. Callers must test for -1 before they use
    // the result as an index.
    if (size == 0)
        return -1;
    return random.Range(0, static_cast<int>(size));
}

} // namespace

Manager& Manager::instance() {
    return FindOrCreateInstance(_instance, "_manager");
}

bool Manager::isActive() {
    return IsInstanceActive(_instance);
}

// The steps run in order and an exception from one skips the rest, so the order decides what is
// already applied when a reference is missing. SetRandom only starts the clock; the stored choices
// after it are applied first, and random changes come later from OnLateUpdate.
void Manager::Init() {
    SetLongClick(AndroidPreferences::instance().longOpenSettings);
    sceneBoard = sceneBoardV;
    SetCameraInit();
    SetRandom();
    SetSpeedGyro(AndroidPreferences::instance().gyroPower);
    // The stored sway strength applies from start-up, not only once it changes.
    SetSpeedCamera(AndroidPreferences::instance().cameraPower);
    SetBehaviorType(AndroidPreferences::instance().behaviorType);
    SetMaterialType(AndroidPreferences::instance().particleType);
    SetColorGradientType(AndroidPreferences::instance().colorGradient);
    SetSymulationSpeed(AndroidPreferences::instance().simulationSpeed);
    SetBackgroundColor(AndroidPreferences::instance().backgoundColor);
}

// Despite the parameter's name, the long form asks for three taps, with 0.75 as the limit between
// them; the short form asks for two, with 0.25.
void Manager::SetLongClick(bool longDoubleClick) {
    auto& taps = NeedComponent<OpenPreferences>(*this, sceneObject(),
                                                "no OpenPreferences on the manager's object");
    taps._maxTimeBetweenTaps = longDoubleClick ? 0.75f : 0.25f;
    taps._numberOfTaps = longDoubleClick ? 3 : 2;
}

// The strength tables live with the components they drive.
void Manager::SetSpeedGyro(std::int32_t g) {
    CameraGyroRot::instance().SetSpeedGyro(g);
}

void Manager::SetSpeedCamera(std::int32_t p) {
    RotateSinCos::instance().SetSpeedCamera(p);
}

void Manager::SetBackgroundColor(RgbaF bc) {
    Camera* cam = camera.get();
    if (!cam)
        Missing(*this, "no camera to set the background colour of");
    cam->backgroundColor = bc;
}

// isVisible is recorded in either case, but the gyro follows the visibility only while
// cameraGyroMove is set. With that option off, its enabled state is left as it was.
void Manager::LiveWallpaperOnVisibilityChanged(bool visible) {
    isVisible = visible;
    // Only an existing settings component counts; this must not create one.
    AndroidPreferences* prefs = AndroidPreferences::_instance.get();
    if (prefs && prefs->cameraGyroMove)
        engine().input().gyro().enabled = visible;
}

// The sizes are ignored: the CAM object goes back to the position SetCameraInit gives it, and
// neither the orthographic size nor the board is worked out again.
void Manager::LiveWallpaperOnDesiredSizeChanged(std::int32_t /*desiredWidth*/,
                                                std::int32_t /*desiredHeight*/) {
    Need(*this, CAM, "no CAM object to place").SetLocalPosition({0.0f, 0.0f, 10.0f});
}

void Manager::OnResolutionChange(glm::vec2 /*v*/) {}

// Places CAM, then frames the scene found under BOX or, failing that, SCENE. Portrait uses one
// size and lets the bounds choose the board; landscape uses the small board and lets the bounds
// and the screen quotient choose the size. With neither root present, portrait still sets its size
// and the small board, while landscape changes neither.
void Manager::SetCameraInit() {
    Need(*this, CAM, "no CAM object to place").SetLocalPosition({0.0f, 0.0f, 10.0f});

    Scene& scene = engine().scene();
    SceneObject* root = scene.Find("BOX");
    if (!root)
        root = scene.Find("SCENE");

    const Screen& screen = engine().screen();
    const std::int32_t h = screen.height;
    const std::int32_t w = screen.width;

    // The camera is fetched only where a size is about to be written, so the early returns in the
    // landscape part do not require one.
    auto needCamera = [this]() -> Camera& {
        Camera* cam = camera.get();
        if (!cam)
            Missing(*this, "no camera to frame");
        return *cam;
    };

    // A square screen is not portrait: with h equal to w it goes on to the landscape part with a
    // quotient of 1.
    if (h > w) {
        needCamera().orthographicSize = kPortraitSize;
        board = smallBoard;
        if (!root)
            return;
        sceneBounds = GetMaxBounds(*root);
        // Strictly more than 1: a difference of exactly 1 keeps the small board.
        if (std::fabs(sceneBounds.extents.x - sceneBounds.extents.y) > 1.0f)
            board = bigBoard;
        return;
    }

    // A zero height cannot give a quotient; the framing stays as it was.
    if (h == 0)
        return;
    // Whole-number quotient on purpose: 16:9 counts as 1, 2:1 as 2.
    const std::int32_t q = w / h;
    if (!root)
        return;
    sceneBounds = GetMaxBounds(*root);
    Camera& cam = needCamera();
    // Strictly less than 1, so a difference of exactly 1 counts as long. With extents of 5 and
    // 4.5, a 1920 x 1080 screen has q = 1 and gets 1.43, while 2400 x 1080 has q = 2 and gets
    // 1.22.
    if (std::fabs(sceneBounds.extents.x - sceneBounds.extents.y) < 1.0f)
        cam.orthographicSize =
            static_cast<float>(q) < 1.9f ? kSquareContentSize : kSquareContentWideSize;
    else
        cam.orthographicSize = kLongContentSize;
    board = smallBoard;
}

// With no renderers under the root the box keeps zero extents, which SetCameraInit treats as a
// square scene.
Bounds Manager::GetMaxBounds(SceneObject& g) const {
    // Starts at the root's own position, so that point is always inside.
    Bounds box{g.position(), glm::vec3(0.0f)};
    std::vector<Renderer*> renderers;
    g.GetComponentsInChildren(renderers);
    for (const Renderer* r : renderers)
        box.Encapsulate(r->bounds());
    return box;
}

// Divides the longer side by the shorter, so the ratio is at least 1 in both orientations: 1080 x
// 2400 and 2400 x 1080 both give about 2.22. The sides are converted to float first, because an
// integer division would drop the fraction.
void Manager::SetScreenAspect() {
    const Screen& screen = engine().screen();
    const auto h = static_cast<float>(screen.height);
    const auto w = static_cast<float>(screen.width);
    scrAspect = screen.height > screen.width ? h / w : w / h;
}

// An index outside the table keeps the current activeShape and activePath, yet the splines are
// still assigned and the emitter restarted. For example, b = 0 selects shapes[4] and b = 11
// selects shapes[0], both with paths[1].
void Manager::SetBehaviorType(std::int32_t b) {
    if (b >= 0 && b < static_cast<std::int32_t>(kBehaviorShape.size())) {
        activeShape = kBehaviorShape[static_cast<std::size_t>(b)];
        activePath = kBehaviorPath;
    }
    SceneObject& group = Need(*this, activeGroup, "no activeGroup");
    auto& walker = NeedComponent<SplineWalker>(*this, group, "no SplineWalker on activeGroup");
    SceneObject& emitter = Need(*this, activeParticle, "no activeParticle");
    auto& follower = NeedComponent<ParticlesFollowBezier>(
        *this, emitter, "no ParticlesFollowBezier on activeParticle");
    // Both spline components have been found by now, so a missing one throws before either spline
    // is changed.
    walker.spline = At(paths, activePath, "paths");
    follower.spline = At(shapes, activeShape, "shapes");
    auto& ps = NeedComponent<ParticleSystem>(*this, emitter, "no ParticleSystem on activeParticle");
    // The restart comes after the spline swap, so the emitter plays again with the new shape
    // already in place.
    ps.Stop(true);
    ps.Play(true);
}

// Here m indexes parTextures directly, and a value outside the list throws. That differs from the
// behaviour, speed and gradient setters, which tolerate an unknown index.
void Manager::SetMaterialType(std::int32_t m) {
    SceneObject& emitter = Need(*this, activeParticle, "no activeParticle");
    auto& ps = NeedComponent<ParticleSystem>(*this, emitter, "no ParticleSystem on activeParticle");
    ParticleSystemRenderer* renderer = ps.renderer();
    if (!renderer)
        Missing(*this, "no ParticleSystemRenderer on activeParticle");
    if (!renderer->trailMaterial)
        Missing(*this, "no trail material on activeParticle's renderer");
    // The index is checked while the arguments are evaluated, so a bad one throws before the
    // material is touched. The renderer keeps its material; only the texture in it changes.
    renderer->trailMaterial->SetTexture("_MainTex", At(parTextures, m, "parTextures"));
}

void Manager::SetSymulationSpeed(std::int32_t s) {
    if (s >= 0 && s < static_cast<std::int32_t>(kSpeedSteps.size())) {
        const SpeedStep& step = kSpeedSteps[static_cast<std::size_t>(s)];
        symulationSpeed = step.simulationSpeed;
        minTime = step.minTime;
        maxTime = step.maxTime;
    }
    SceneObject& group = Need(*this, activeGroup, "no activeGroup");
    auto& travel = NeedComponent<SetTravelTime>(*this, group, "no SetTravelTime on activeGroup");
    travel.min = minTime;
    travel.max = maxTime;
    SceneObject& emitter = Need(*this, activeParticle, "no activeParticle");
    NeedComponent<ParticleSystem>(*this, emitter, "no ParticleSystem on activeParticle")
        .main.simulationSpeed = symulationSpeed;
}

void Manager::SetColorGradientType(std::int32_t g) {
    SceneObject& emitter = Need(*this, activeParticle, "no activeParticle");
    auto& ps = NeedComponent<ParticleSystem>(*this, emitter, "no ParticleSystem on activeParticle");
    TrailSettings& trails = ps.trails;
    // One unsigned test catches negative indices too. Such an index (a stored or typed
    // value, a list entry) is skipped, not an error: the trails keep their gradient and
    // the start-up goes on to the speed and the background.
    if (static_cast<std::uint32_t>(g) >= GradientCatalogue::kEntryCount) {
        // insert reports true only the first time it sees a value, so each bad index is logged
        // once and not on every theme change.
        if (reportedGradients_.insert(g).second)
            engine().log().Warning("Manager: gradient " + std::to_string(g) +
                                   " is outside the catalogue 0..40; the trails keep their "
                                   "gradient");
        return;
    }
    const auto keys = GradientCatalogue::Keys(static_cast<std::size_t>(g));
    // Sized for the largest entry; the span below passes on just the first keys.size() elements,
    // so the unused default ones do not become extra keys at time 0.
    std::array<ColorKey, GradientCatalogue::kMaxKeys> colorKeys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        colorKeys[i] = GradientCatalogue::ToColorKey(keys[i]);
    Gradient gradient;
    gradient.SetKeys(std::span<const ColorKey>(colorKeys.data(), keys.size()),
                     GradientCatalogue::AlphaEnvelope());
    trails.colorOverLifetime = ColorSetting::FromGradient(std::move(gradient));
}

// Sets the starting point that OnLateUpdate measures from; with all three random options off there
// is nothing to time.
void Manager::SetRandom() {
    const AndroidPreferences& prefs = AndroidPreferences::instance();
    if (prefs.randomBehavior || prefs.randomColorGradient || prefs.randomParticle)
        startTimer = engine().time().Now();
}

// ChangeTheme resets startTimer, so the interval runs from the last change. With randomTimer at
// 30, the change comes on the first frame at which at least 30 seconds have passed.
void Manager::OnLateUpdate() {
    const AndroidPreferences& prefs = AndroidPreferences::instance();
    if (!prefs.randomBehavior && !prefs.randomColorGradient && !prefs.randomParticle)
        return;
    timeDelta = engine().time().Now() - startTimer;
    if (timeDelta.TotalSeconds() >= static_cast<double>(prefs.randomTimer))
        ChangeTheme();
}

void Manager::ChangeTheme() {
    // Restarted before anything that can throw, so after a failed change the next attempt waits a
    // full interval instead of coming on the next frame.
    startTimer = engine().time().Now();
    AndroidPreferences& prefs = AndroidPreferences::instance();
    const auto& gradients = prefs.randomColorGradientList;
    const auto& behaviors = prefs.randomBehaviorList;
    const auto& particles = prefs.randomParticleTypeList;

    // Always three draws, so the random sequence does not depend on the options.
    Random& random = engine().random();
    const std::int32_t gi = DrawIndex(random, gradients.size());
    const std::int32_t bi = DrawIndex(random, behaviors.size());
    const std::int32_t pi = DrawIndex(random, particles.size());

    // The lists hold indices as decimal text. The drawn one is stored in the preferences and then
    // read back from there for the scene, so the two agree. It is not compared with the current
    // choice, so the same entry may come up again.
    if (gi >= 0 && prefs.randomColorGradient) {
        prefs.SetColorGradientType(ParseDecimalInt32(gradients[static_cast<std::size_t>(gi)]));
        SetColorGradientType(prefs.colorGradient);
    }
    if (bi >= 0 && prefs.randomBehavior) {
        prefs.SetBehaviorType(ParseDecimalInt32(behaviors[static_cast<std::size_t>(bi)]));
        SetBehaviorType(prefs.behaviorType);
    }
    if (prefs.randomParticle && pi >= 0) {
        prefs.SetParticleType(ParseDecimalInt32(particles[static_cast<std::size_t>(pi)]));
        SetMaterialType(prefs.particleType);
    }
}

// matNr holds the index to apply next, not the one showing. With startMat 0 and endMat 2, repeated
// calls apply 0, 1, 2 and then 0 again. If the texture index is rejected, the exception leaves
// matNr where it was.
void Manager::ChangeMaterialType() {
    SetMaterialType(matNr);
    if (++matNr > endMat)
        matNr = startMat;
}

// Steps like ChangeMaterialType, but a gradient index outside the catalogue is skipped without an
// exception, so colNr still moves on.
void Manager::ChangeColorGradient() {
    SetColorGradientType(colNr);
    if (++colNr > endColor)
        colNr = startColor;
}

// Logs the trail's colour keys as assignment statements, one colour and one time per key. It needs
// a gradient in the trail setting, such as SetColorGradientType installs, and throws without one.
void Manager::GetColors() {
    SceneObject& emitter = Need(*this, activeParticle, "no activeParticle");
    auto& ps = NeedComponent<ParticleSystem>(*this, emitter, "no ParticleSystem on activeParticle");
    const ColorSetting& setting = ps.trails.colorOverLifetime;
    if (!setting.hasGradient)
        Missing(*this, "the trail colour over lifetime holds no gradient");
    const std::vector<ColorKey>& keys = setting.gradient.colorKeys();

    const char decimalPoint = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    std::string text =
        "gck = new ColorKey[" + std::to_string(keys.size()) + "]; gak = new AlphaKey[4];";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string time = FormatGeneral7(keys[i].time, decimalPoint);
        // In a locale with a decimal comma the time arrives as 0,03; the comma is turned into a
        // point so that the logged number reads 0.03f everywhere.
        for (char& c : time) {
            if (c == ',')
                c = '.';
        }
        const std::string index = std::to_string(i);
        text += "gck[" + index + "].color = ToColor(" + std::to_string(ColorToInt(keys[i].color)) +
                "); gck[" + index + "].time = " + time + "f;";
    }
    text += kAlphaText;
    Log& log = engine().log();
    log.Info(std::move(text));
    log.Info("------");
}

// Goes through the hex text, so the channel order is the one ToHexString writes: alpha, red,
// green, blue from the highest byte down.
std::int32_t Manager::ColorToInt(RgbaF c) {
    return HexToInt(ToHexString(c));
}

std::string Manager::ToHexString(Rgba8 c) {
    // Eight hex digits and the terminating null. Alpha comes first: opaque red 255, green 128,
    // blue 0 gives FFFF8000.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c.a, c.r, c.g, c.b);
    return buf;
}

std::string Manager::ToHexString(RgbaF color) {
    return ToHexString(ToRgba8(color));
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0x00FF8000 gives 255,
// 128, 0. The top byte is dropped and alpha is set to 255, so an alpha packed by ColorToInt does
// not survive the way back.
Rgba8 Manager::ToColor(std::int32_t hexVal) {
    const auto u = static_cast<std::uint32_t>(hexVal);
    return {static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u), 255};
}

std::int32_t Manager::HexToInt(std::string_view hex) {
    return ParseHexInt32(hex);
}

// The byte order differs from ToColor: red is in the lowest byte and alpha in the highest.
// 0xFF0080FF gives red 255, green 128, blue 0, alpha 255.
Rgba8 Manager::UIntToColor(std::uint32_t color) {
    return {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
            static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 24)};
}

// Maps 0..65535 onto 0..1, the same k / 65535 grid as the catalogue's key times: 13107 gives 0.2.
// Larger inputs give results above 1.
float Manager::ToFloat(std::uint32_t l) {
    return static_cast<float>(l) / 65535.0f;
}

// Each handler is registered under this object and a name, and OnDisable removes it by the same
// pair, so the strings in both methods must match. The lambdas capture this, so a handler left
// registered would outlive the object it calls.
void Manager::OnEnable() {
    DeviceChange::OnResolutionChange.Add(this, "OnResolutionChange",
                                         [this](glm::vec2 v) { OnResolutionChange(v); });
    WallpaperHost& host = engine().host();
    host.onVisibilityChanged.Add(this, "LiveWallpaperOnVisibilityChanged", [this](bool visible) {
        LiveWallpaperOnVisibilityChanged(visible);
    });
    host.onDesiredSizeChanged.Add(this, "LiveWallpaperOnDesiredSizeChanged", [this](int w, int h) {
        LiveWallpaperOnDesiredSizeChanged(w, h);
    });
}

void Manager::OnDisable() {
    DeviceChange::OnResolutionChange.Remove(this, "OnResolutionChange");
    WallpaperHost& host = engine().host();
    host.onVisibilityChanged.Remove(this, "LiveWallpaperOnVisibilityChanged");
    host.onDesiredSizeChanged.Remove(this, "LiveWallpaperOnDesiredSizeChanged");
}

// reportedGradients_ is not visited, as it serves only to hold back repeated warnings.
void Manager::VisitFields(FieldVisitor& v) {
    v.Visit("sceneBoardV", sceneBoardV);
    v.Visit("sceneBoardH", sceneBoardH);
    v.Visit("sceneBoard", sceneBoard);
    v.Visit("activeScene", activeScene);
    v.Visit("texW", texW);
    v.Visit("texH", texH);
    v.Visit("isVisible", isVisible);
    v.Visit("startTimer", startTimer);
    v.Visit("timeDelta", timeDelta);
    v.Visit("startCleanTimer", startCleanTimer);
    v.Visit("timeCleanDelta", timeCleanDelta);
    v.Visit("CAM", CAM);
    v.Visit("board", board);
    v.Visit("smallBoard", smallBoard);
    v.Visit("bigBoard", bigBoard);
    v.Visit("sceneBounds", sceneBounds);
    VisitRefs(v, "shapes", shapes);
    VisitRefs(v, "paths", paths);
    v.Visit("parTextures", parTextures);
    v.Visit("activeParticle", activeParticle);
    v.Visit("activeGroup", activeGroup);
    v.Visit("activeShape", activeShape);
    v.Visit("activePath", activePath);
    VisitRef(v, "camera", camera);
    v.Visit("scrAspect", scrAspect);
    v.Visit("symulationSpeed", symulationSpeed);
    v.Visit("vertexDistance", vertexDistance);
    v.Visit("minTime", minTime);
    v.Visit("maxTime", maxTime);
    v.Visit("startMat", startMat);
    v.Visit("endMat", endMat);
    v.Visit("matNr", matNr);
    v.Visit("startColor", startColor);
    v.Visit("endColor", endColor);
    v.Visit("colNr", colNr);
    // Operations the authored scene may bind events to.
    v.Method("ChangeMaterialType", [this] { ChangeMaterialType(); });
    v.Method("ChangeColorGradient", [this] { ChangeColorGradient(); });
    v.Method("GetColors", [this] { GetColors(); });
}

} // namespace wp
