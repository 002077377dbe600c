/*
 * Answers control requests for a running wallpaper and keeps the pause, battery and quality state
 * behind those answers. Poll passes each socket request to Handle, which changes the state here or
 * calls one of the actions given at construction, and the returned text, starting with ok or
 * error, is the reply. Stored settings are read at construction and again when the host reports
 * their keys changed. paused and FrameRateLimit work out their results from this state at each
 * call, and CountFrame measures the rate that Status reports.
 */
#include "desktop/run/RunControl.h"

#include "desktop/pacing/Pacer.h"
#include "platform/engine/Engine.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "scene/Manager.h"
#include "settings/AndroidPreferences.h"
#include "platform/host/NumberText.h"

#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace wp {

namespace {

// Only the text of the unknown-command reply: Handle does not consult it, so a command added there
// has to be added here too.
constexpr std::string_view kCommands =
    "pause, resume, toggle, next, settings, reload, stop, status, quality";

const char* OnBatteryName(OnBattery mode) {
    switch (mode) {
    case OnBattery::Run:
        return "run";
    case OnBattery::Lower:
        return "lower";
    case OnBattery::Pause:
        return "pause";
    }
    // Reached only by a value outside the enumerators; it gives the same mode ReadBatterySettings
    // falls back to.
    return "run";
}

// A stored decimal within lo..hi, else nullopt.
std::optional<std::int32_t> StoredDecimal(const std::string& text, std::int32_t lo,
                                          std::int32_t hi) {
    // Text that does not parse and a number out of range both end in nullopt, so a caller needs
    // one fallback for the two.
    try {
        const std::int32_t value = ParseDecimalInt32(text);
        if (value >= lo && value <= hi)
            return value;
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

} // namespace

ControlSocket::Options RunControlSocketOptions() {
    ControlSocket::Options options;
    // The engine is looked up at each warning, not captured, because the socket is claimed before
    // the scene and its engine are started. Until there is one, warnings go to standard error.
    options.onWarning = [](const std::string& warning) {
        if (Engine* engine = Engine::CurrentOrNull())
            engine->log().Warning(warning);
        else
            std::cerr << "wallpaper run: " << warning << '\n';
    };
    return options;
}

// The first output marked primary, else the first in the list, else nullptr for an empty list. The
// result points into outputs: it is valid only as long as that vector is, and comparing it by
// address works only with pointers into the same vector.
const OutputInfo* SettingsMonitor(const std::vector<OutputInfo>& outputs) {
    for (const OutputInfo& output : outputs) {
        if (output.primary)
            return &output;
    }
    return outputs.empty() ? nullptr : &outputs.front();
}

RunControl::RunControl(Engine& engine, PreferenceFile* file, std::unique_ptr<ControlSocket> socket,
                       RunControlActions actions, RunControlOptions options)
    : engine_(engine), file_(file), socket_(std::move(socket)), actions_(std::move(actions)),
      options_(std::move(options)) {
    // The callback captures this and is registered under it, so the destructor can remove it
    // before the object is gone.
    engine_.host().onPreferenceChanged.Add(
        this, "RunControl.OnPreferenceChanged", [this](const std::string& key) {
            // A change of either key reads both settings again, since they share one warning and
            // one power check.
            if (key == kOnBatteryKey || key == kBatteryFrameRateKey)
                ReadBatterySettings();
            if (key == kQualityKey)
                ReadQualitySetting();
        });
    ReadBatterySettings();
    // A quality given for this run wins over the stored one at start. A later change of the stored
    // key still replaces it, through the callback above.
    if (options_.quality && actions_.chooseQuality)
        actions_.chooseQuality(*options_.quality);
    else
        ReadQualitySetting();
}

RunControl::~RunControl() {
    // Reaches the host through the engine reference, so the engine must outlive this object.
    engine_.host().onPreferenceChanged.RemoveAll(this);
}

void RunControl::Poll() {
    if (socket_)
        socket_->Poll([this](std::string_view request) { return Handle(request); });
    const Clock::time_point now = Clock::now();
    // nextPowerCheck_ is empty while the mode is Run, so the power is then not polled at all.
    if (nextPowerCheck_ && now >= *nextPowerCheck_)
        CheckPower(now);
}

bool RunControl::batteryPaused() const {
    return onBattery_ == OnBattery::Pause && power_.onBattery;
}

bool RunControl::paused() const {
    if (!userPaused_ && !batteryPaused())
        return false;
    // An open settings screen lifts both kinds of pause without clearing them: once it closes, the
    // wallpaper is paused again if the cause still holds.
    return !(actions_.settingsOpen && actions_.settingsOpen());
}

int RunControl::FrameRateLimit(int engineTarget) const {
    if (onBattery_ != OnBattery::Lower || !power_.onBattery)
        return engineTarget;
    // A target of 0 or less stands for the pacer's default rate. It is filled in before the
    // minimum is taken, or min(0, 30) would yield 0. With a battery rate of 30, a target of 60
    // becomes 30 and a target of 20 stays 20. The early return above hands such a target on
    // unchanged, so callers must allow for it.
    const int target = engineTarget > 0 ? engineTarget : FramePacer::kDefaultFrameRate;
    return std::min(target, batteryFrameRate_);
}

void RunControl::CountFrame() {
    const Clock::time_point now = Clock::now();
    // A frame after a pause starts a new window, so the pause does not count as slow frames.
    if (windowFrames_ == 0 || now - lastFrame_ > std::chrono::seconds(1)) {
        windowStart_ = now;
        windowFrames_ = 0;
    }
    lastFrame_ = now;
    ++windowFrames_;
    const double seconds = std::chrono::duration<double>(now - windowStart_).count();
    if (seconds >= 1.0) {
        // n frames span n - 1 intervals: 61 frames over exactly one second are 60 a second. The
        // frame that closes this window also opens the next, hence the count restarts at 1, not 0.
        framesPerSecond_ = (windowFrames_ - 1) / seconds;
        windowStart_ = now;
        windowFrames_ = 1;
    }
}

void RunControl::AppendPollFds(std::vector<pollfd>& fds) const {
    if (socket_)
        socket_->AppendPollFds(fds);
}

std::optional<RunControl::Clock::time_point> RunControl::WakeDeadline() const {
    // The earlier of the socket's own deadline and the next power check; nullopt when neither
    // applies.
    std::optional<Clock::time_point> deadline = socket_ ? socket_->NextDeadline() : std::nullopt;
    // Only a battery pause can end by itself, when the mains come back; a hidden or
    // user-paused wallpaper re-checks the power when it wakes for another reason.
    // Asked every frame: whether it is seen only once the rest holds.
    if (batteryPaused() && !userPaused_ && nextPowerCheck_ &&
        (!actions_.visible || actions_.visible()))
        deadline = deadline ? std::min(*deadline, *nextPowerCheck_) : *nextPowerCheck_;
    return deadline;
}

void RunControl::AddWakeSources(LoopWait& wait) const {
    // A member kept between calls so that its storage is reused; without the clear, the
    // descriptors of earlier calls would pile up.
    wakeFds_.clear();
    AppendPollFds(wakeFds_);
    for (const pollfd& fd : wakeFds_)
        wait.readFds.push_back(fd.fd);
    // Moves the wait's end earlier but never later, so a deadline already set by another wake
    // source still holds.
    if (const auto deadline = WakeDeadline())
        wait.until = wait.until ? std::min(*wait.until, *deadline) : *deadline;
}

std::string RunControl::Handle(std::string_view request) {
    const std::string_view command = TrimSpace(request);
    // A toggle while not paused is taken here, so the toggle that reaches the resume test below
    // can only mean resume.
    if (command == "pause" || (command == "toggle" && !userPaused_)) {
        userPaused_ = true;
        return "ok paused";
    }
    if (command == "resume" || command == "toggle") {
        userPaused_ = false;
        // Resuming clears the user's pause only. The reply names the battery setting when that
        // still holds the wallpaper, so that the ok does not mislead.
        if (batteryPaused())
            return "ok resumed, but still paused on battery (" + std::string(kOnBatteryKey) +
                   " is 2)";
        return "ok resumed";
    }
    if (command == "next")
        return NextTheme();
    if (command == "settings") {
        if (!actions_.openSettings)
            return "error this wallpaper has no settings screen";
        actions_.openSettings();
        return "ok the settings screen opens";
    }
    if (command == "reload")
        return Reload();
    if (command == "stop") {
        if (actions_.stop)
            actions_.stop();
        return "ok stopping";
    }
    if (command == "status")
        return "ok " + Status();
    // The blank in the prefix keeps a word such as "qualityx" out of this branch. A bare "quality"
    // passes on an empty text.
    if (command == "quality" || command.starts_with("quality "))
        return ChooseQuality(TrimSpace(command.substr(std::string_view("quality").size())));
    // The shell's own requests are answered but not listed in kCommands, so the error below does
    // not offer them to a user.
    if (command == "shown" || command == "hidden" || command == "release" || command == "adopt" ||
        command.starts_with("pointer "))
        return FromShell(command);
    // Cut to 32 characters so that a long request does not come back whole in the reply.
    std::string shown(command.substr(0, 32));
    return "error unknown command \"" + shown + "\"; the commands are " + std::string(kCommands);
}

// Relies on Handle having matched the command: whatever is not one of the four plain words is
// taken to begin with "pointer ", and that many characters are cut off without a further look.
std::string RunControl::FromShell(std::string_view command) {
    if (command == "shown" || command == "hidden") {
        if (!actions_.shownByShell)
            return "error this wallpaper is not shown by the shell";
        actions_.shownByShell(command == "shown");
        return "ok";
    }
    if (command == "release" || command == "adopt") {
        if (!actions_.heldByShell)
            return "error this wallpaper is not shown by the shell";
        actions_.heldByShell(command == "adopt");
        return "ok";
    }
    if (!actions_.pointer)
        return "error this wallpaper takes no pointer from the shell";
    // "pointer down|up X Y", X and Y whole window coordinates.
    std::string_view rest = command.substr(std::string_view("pointer ").size());
    const std::size_t space = rest.find(' ');
    const std::string_view what = rest.substr(0, space);
    // A missing blank must be caught before the prefix is removed: npos + 1 wraps to 0, and the
    // word itself would then be parsed as X.
    if (space == std::string_view::npos || (what != "down" && what != "up"))
        return "error pointer takes down or up, then X and Y";
    rest.remove_prefix(space + 1);
    int x = 0, y = 0;
    const char* end = rest.data() + rest.size();
    // For "down 10 20", X stops at the blank and Y at the end of the text. The test against end
    // comes before *afterX is read, as the view may stop right after X. Text such as "1.5", or a
    // number too large for an int, is refused.
    auto [afterX, xError] = std::from_chars(rest.data(), end, x);
    if (xError != std::errc() || afterX == end || *afterX != ' ')
        return "error pointer takes down or up, then X and Y";
    auto [afterY, yError] = std::from_chars(afterX + 1, end, y);
    // Y has to use up the rest, so trailing text is an error and not ignored.
    if (yError != std::errc() || afterY != end)
        return "error pointer takes down or up, then X and Y";
    actions_.pointer(what == "down", x, y);
    return "ok";
}

void RunControl::ReadBatterySettings() {
    PreferenceStore& store = engine_.host().preferences();
    const std::string mode = store.GetString(kOnBatteryKey, "0");
    const std::string rate =
        store.GetString(kBatteryFrameRateKey, std::to_string(kDefaultBatteryFrameRate));
    const SettingRange modes = setting::kDesktopOnBattery.range;
    // The range check comes before the cast below, which counts on the setting's range matching
    // the enumerators of OnBattery.
    const std::optional<std::int32_t> modeValue = StoredDecimal(mode, modes.min, modes.max);
    const std::optional<std::int32_t> rateValue = StoredDecimal(rate, 1, kMaxBatteryFrameRate);
    onBattery_ = modeValue ? static_cast<OnBattery>(*modeValue) : OnBattery::Run;
    batteryFrameRate_ = rateValue ? *rateValue : kDefaultBatteryFrameRate;

    // Both problems go into one text, so they give one warning and can be compared with the last
    // one as a whole.
    std::string bad;
    if (!modeValue)
        bad += std::string(kOnBatteryKey) + " \"" + mode.substr(0, 32) +
               "\" is not 0 (run as usual), 1 (lower the frame rate) or 2 (pause); running as "
               "usual on battery";
    if (!rateValue)
        bad += std::string(bad.empty() ? "" : "; ") + kBatteryFrameRateKey + " \"" +
               rate.substr(0, 32) + "\" is not 1.." + std::to_string(kMaxBatteryFrameRate) +
               "; using " + std::to_string(kDefaultBatteryFrameRate);
    // The same bad values warn once, however often the settings are read. Good values empty
    // reportedBadSetting_, so a bad one that returns later warns again.
    if (!bad.empty() && bad != reportedBadSetting_)
        Warn(bad);
    reportedBadSetting_ = bad;

    // Going back to Run drops the old reading with the timer. Otherwise the power is read at once,
    // so a new mode takes effect without waiting for the next check.
    if (onBattery_ == OnBattery::Run) {
        nextPowerCheck_.reset();
        power_ = {};
    } else {
        CheckPower(Clock::now());
    }
}

void RunControl::ReadQualitySetting() {
    if (!actions_.chooseQuality)
        return;
    const StoredQuality stored = ReadStoredQuality(engine_.host().preferences());
    if (!stored.problem.empty() && stored.problem != reportedBadQuality_)
        Warn(stored.problem);
    // Remembered as in ReadBatterySettings, to warn once per problem. The choice is applied
    // whether or not there was a problem.
    reportedBadQuality_ = stored.problem;
    actions_.chooseQuality(stored.choice);
}

std::string RunControl::ChooseQuality(std::string_view text) {
    if (!actions_.chooseQuality || !actions_.quality)
        return "error this wallpaper has no drawing quality to choose";
    const std::optional<QualityChoice> choice = ParseQualityChoice(text);
    // Steps count from 0, the finest: with 5 steps the lightest is 4, and 5 is refused.
    const int lightest = actions_.quality().steps - 1;
    if (!choice || (choice->mode == QualityChoice::Mode::Step && choice->step > lightest))
        return "error quality takes automatic, battery-saver, best or a step from 0 to " +
               std::to_string(lightest) + ", not \"" + std::string(text.substr(0, 32)) + "\"";
    actions_.chooseQuality(*choice);
    // Asked again after the choice, so the reply names the step now in use and not merely the
    // request.
    const RunQuality now = actions_.quality();
    return "ok quality " + QualityChoiceName(now.choice) + ", step " + std::to_string(now.step);
}

void RunControl::CheckPower(Clock::time_point now) {
    power_ = ReadPowerState(options_.powerSupplyDirectory);
    // Counted from this check, not from when it was due, so a long sleep is followed by one check
    // and not by a series to catch up.
    nextPowerCheck_ = now + options_.powerCheckInterval;
}

std::string RunControl::Status() {
    using nlohmann::json;
    // The power is read fresh, so status tells it even when the setting does not follow it.
    const PowerState power =
        onBattery_ == OnBattery::Run ? ReadPowerState(options_.powerSupplyDirectory) : power_;
    // Without a visible action the wallpaper counts as seen.
    const bool visible = !actions_.visible || actions_.visible();
    const bool settingsOpen = actions_.settingsOpen && actions_.settingsOpen();
    // Lists every cause that holds, even when an open settings screen lifts the pause: "paused"
    // can then be false while this still names "user" or "battery".
    json pausedBy = json::array();
    if (userPaused_)
        pausedBy.push_back("user");
    if (batteryPaused())
        pausedBy.push_back("battery");
    if (!visible)
        pausedBy.push_back("hidden");
    const bool running = visible && !paused();
    // framesPerSecond_ keeps its last value when frames stop, so without this test a stalled
    // wallpaper would go on reporting its old rate.
    const bool recent = Clock::now() - lastFrame_ < std::chrono::seconds(2);

    json status;
    status["pid"] = ::getpid();
    status["display"] = options_.display;
    status["monitor"] = options_.output ? json(*options_.output) : json(nullptr);
    // Each monitor's own with --prefs-per-monitor, else the one they share.
    status["preferenceFile"] = file_ != nullptr ? json(file_->path().string()) : json(nullptr);
    status["paused"] = !running;
    status["pausedBy"] = pausedBy;
    status["settingsOpen"] = settingsOpen;
    // One decimal: 59.94 becomes 599.4, rounds to 599 and is reported as 59.9.
    status["framesPerSecond"] = running && recent ? std::round(framesPerSecond_ * 10) / 10 : 0.0;
    status["frameRateTarget"] = engine_.targetFrameRate();
    const int limit = FrameRateLimit(engine_.targetFrameRate());
    // Shows the rate that a limit of 0 or less stands for, as in FrameRateLimit.
    status["frameRateLimit"] = limit > 0 ? limit : FramePacer::kDefaultFrameRate;
    status["power"] = {{"onBattery", power.onBattery},
                       {"source", power.source.empty() ? json(nullptr) : json(power.source)}};
    status["onBattery"] = OnBatteryName(onBattery_);
    status["batteryFrameRate"] = batteryFrameRate_;
    if (actions_.quality) {
        const RunQuality q = actions_.quality();
        const RenderSettings& s = q.settings;
        // Glow is reported only when it is switched on and its intensity is above zero. The trail
        // scale is rounded to two decimals.
        status["quality"] = {{"choice", QualityChoiceName(q.choice)},
                             {"step", q.step},
                             {"lightestStep", q.steps - 1},
                             {"multisampling", s.msaaSamples},
                             {"curveSamples", s.trailSubdivisions},
                             {"glow", s.bloom && s.bloomIntensity > 0.0f},
                             {"glowFrom", s.glowResolution == 0 ? "half" : "quarter"},
                             // A share of the frame's size: 1, 0.8, 0.65, ...
                             {"trailsAt", std::round(s.trailScale * 100.0) / 100.0}};
    }
    // The instance is asked for only after this test; a scene without the component reports a null
    // theme.
    if (AndroidPreferences::isActive()) {
        const AndroidPreferences& prefs = AndroidPreferences::instance();
        status["theme"] = {{"gradient", prefs.colorGradient},
                           {"shape", prefs.behaviorType},
                           {"texture", prefs.particleType},
                           {"random",
                            {{"gradient", prefs.randomColorGradient},
                             {"shape", prefs.randomBehavior},
                             {"texture", prefs.randomParticle},
                             {"intervalSeconds", prefs.randomTimer}}}};
    } else {
        status["theme"] = nullptr;
    }
    return status.dump();
}

std::string RunControl::NextTheme() {
    if (!AndroidPreferences::isActive() || !Manager::isActive())
        return "error the scene has no settings component or scene manager";
    AndroidPreferences& prefs = AndroidPreferences::instance();
    // A user asking for the next theme gets one: with no random option on (as shipped) every
    // part changes, drawn from its candidate list as the timer draws; the options stay off,
    // so the timer still changes nothing.
    const bool noneOn = !prefs.randomColorGradient && !prefs.randomBehavior && !prefs.randomParticle;
    // A guard object, so the options are put back even when ChangeTheme throws. It resets them to
    // false instead of saved values, which is right only because it acts solely when all three
    // were false.
    struct AllPartsFor {
        AndroidPreferences& prefs;
        bool on;
        AllPartsFor(AndroidPreferences& p, bool allParts) : prefs(p), on(allParts) {
            if (on)
                prefs.randomColorGradient = prefs.randomBehavior = prefs.randomParticle = true;
        }
        ~AllPartsFor() {
            if (on)
                prefs.randomColorGradient = prefs.randomBehavior = prefs.randomParticle = false;
        }
        AllPartsFor(const AllPartsFor&) = delete;
        AllPartsFor& operator=(const AllPartsFor&) = delete;
    };
    // Gradient, shape and texture go to the file in one write, as in a frame's change.
    if (file_ != nullptr)
        file_->BeginBatch();
    // Exceptions are turned into text here so that control always reaches EndBatch below; an early
    // return would leave the batch open.
    std::string failure;
    try {
        // Lives only as long as the try block, so the options are off again before the batch ends.
        const AllPartsFor allParts(prefs, noneOn);
        Manager::instance().ChangeTheme();
    } catch (const std::exception& e) {
        failure = std::string("the theme change stopped: ") + e.what();
    }
    if (file_ != nullptr) {
        try {
            file_->EndBatch();
        } catch (const std::runtime_error& e) {
            // A failed theme change is the root problem, so an error in storing does not replace
            // its message.
            if (failure.empty())
                failure = std::string("the new theme shows but was not stored: ") + e.what();
        }
    }
    if (!failure.empty()) {
        Warn("next theme: " + failure);
        return "error " + failure;
    }
    return "ok theme: gradient " + std::to_string(prefs.colorGradient) + ", shape " +
           std::to_string(prefs.behaviorType) + ", texture " + std::to_string(prefs.particleType);
}

std::string RunControl::Reload() {
    if (file_ == nullptr)
        return "error this wallpaper has no preference file";
    std::vector<std::string> changed;
    try {
        // Asks the file directly, without waiting for a watcher to notice an edit. Finding no
        // changes is still an ok, with a count of 0.
        changed = file_->PollExternalChanges();
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
    const std::size_t count = changed.size();
    // The keys are moved out, so changed is of no use after this loop.
    for (std::string& key : changed)
        engine_.host().PostPreferenceChanged(std::move(key));
    return "ok reloaded " + file_->path().string() + ": " + std::to_string(count) +
           (count == 1 ? " setting" : " settings") + " changed";
}

void RunControl::Warn(const std::string& message) {
    engine_.log().Warning(message);
}

} // namespace wp
