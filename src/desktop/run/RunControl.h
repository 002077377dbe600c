// What a running wallpaper does besides its frames: answers `wallpaper ctl` on its control
// socket (pause, resume, next theme, settings, reload, stop, status) and follows the
// desktop's on-battery setting from the power state. The run loop polls it every pass, asks
// it whether frames may run and at what rate, and wakes on its socket and deadlines.
#pragma once

#include "desktop/control/ControlSocket.h"
#include "desktop/display/Outputs.h"
#include "desktop/display/PowerState.h"
#include "desktop/loop/LoopService.h"
#include "platform/host/PreferenceKeyTable.h"
#include "render/QualityChoice.h"
#include "render/RenderSettings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pollfd;

namespace wp {

class Engine;
class PreferenceFile;

// The desktop-only settings, in the same preference file as the wallpaper's own.
inline constexpr const char* kOnBatteryKey = setting::kDesktopOnBattery.key.data();
inline constexpr const char* kBatteryFrameRateKey = setting::kDesktopBatteryFps.key.data();
inline constexpr const char* kQualityKey = setting::kDesktopQuality.key.data();

enum class OnBattery : std::int32_t {
    Run = 0,   // as on mains power: what a file without the key does
    Lower = 1, // pace at most at the battery frame rate
    Pause = 2, // no frames, as if hidden
};
inline constexpr std::int32_t kDefaultBatteryFrameRate = 30;
inline constexpr std::int32_t kMaxBatteryFrameRate = setting::kDesktopBatteryFps.range.max;

// The drawing quality the frame-rate target has left the renderer at: step 0 is the best,
// steps - 1 the lightest.
struct RunQuality {
    int step = 0;
    int steps = 1;
    RenderSettings settings;
    QualityChoice choice;
};

// What the loop lets the control do; each may be empty in tests.
struct RunControlActions {
    std::function<void()> openSettings; // the default settings screen, whatever the taps say
    std::function<bool()> settingsOpen;
    std::function<bool()> visible; // the window can be seen
    std::function<void()> stop;    // end the loop cleanly
    std::function<RunQuality()> quality;
    std::function<void(const QualityChoice&)> chooseQuality; // from now on
    // From the shell that shows the window as the desktop background (GNOME): whether the
    // monitor's background can be seen, and a press or release of the primary button on it
    // at window coordinates. Empty: the requests are refused.
    std::function<void(bool shown)> shownByShell;
    // The shell lets go of the window (turned off) or takes it again.
    std::function<void(bool held)> heldByShell;
    std::function<void(bool down, int x, int y)> pointer;
};

struct RunControlOptions {
    std::filesystem::path powerSupplyDirectory = kPowerSupplyDirectory;
    std::chrono::milliseconds powerCheckInterval = std::chrono::seconds(5);
    std::string display;               // e.g. "x11-:0"
    std::optional<std::string> output; // the monitor, when one wallpaper runs per monitor
    // `run --quality`: chosen at start instead of the stored setting. Later changes of the
    // setting, and `ctl quality`, change it again: the last word holds.
    std::optional<QualityChoice> quality;
};

// The socket's options for a running wallpaper: its warnings (refused peers, bad requests)
// go to the wallpaper's log once it runs, to standard error before.
ControlSocket::Options RunControlSocketOptions();

// Where the desktop opens its one settings screen: the primary monitor, else the first.
const OutputInfo* SettingsMonitor(const std::vector<OutputInfo>& outputs);

class RunControl : public LoopService {
public:
    using Clock = std::chrono::steady_clock;

    // socket may be null (no control socket: the on-battery setting still works). file is
    // the preference file that `reload` re-reads; null: reload has nothing to read.
    RunControl(Engine& engine, PreferenceFile* file, std::unique_ptr<ControlSocket> socket,
               RunControlActions actions, RunControlOptions options);
    ~RunControl() override;
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Every pass of the loop: answers waiting requests, re-checks the power when due.
    void Poll() override;

    // Frames stop: paused by `ctl pause` or by the battery, except while the settings
    // screen is open, since it shows the wallpaper behind it.
    bool paused() const;
    // The rate to pace at for the engine's target (0 or less: the pacer's default).
    int FrameRateLimit(int engineTarget) const;
    // After each frame that ran, for the measured frame rate.
    void CountFrame();

    // The loop's sleep ends on a request or the next power check that can end a battery
    // pause: the descriptors to wait on, and the time the sleep must end by (nullopt: none).
    void AppendPollFds(std::vector<pollfd>& fds) const;
    std::optional<Clock::time_point> WakeDeadline() const;

    // As the run loop's service.
    bool pausesFrames() const override { return paused(); }
    int LimitFrameRate(int targetFps) const override { return FrameRateLimit(targetFps); }
    void FrameRan() override { CountFrame(); }
    void AddWakeSources(LoopWait& wait) const override;

    // One request line in, one reply line out ("ok ..." or "error ..."); what the socket
    // calls. Public so that the commands can be tested without a socket.
    std::string Handle(std::string_view request);

    bool userPaused() const { return userPaused_; }
    bool batteryPaused() const;
    OnBattery onBattery() const { return onBattery_; }
    int batteryFrameRate() const { return batteryFrameRate_; }
    const PowerState& power() const { return power_; }

private:
    void ReadBatterySettings();
    void ReadQualitySetting();
    std::string ChooseQuality(std::string_view text);
    void CheckPower(Clock::time_point now);
    std::string Status();
    std::string NextTheme();
    std::string Reload();
    std::string FromShell(std::string_view command);
    void Warn(const std::string& message);

    Engine& engine_;
    PreferenceFile* file_;
    std::unique_ptr<ControlSocket> socket_;
    RunControlActions actions_;
    RunControlOptions options_;
    mutable std::vector<pollfd> wakeFds_; // AddWakeSources', reused

    bool userPaused_ = false;
    OnBattery onBattery_ = OnBattery::Run;
    int batteryFrameRate_ = kDefaultBatteryFrameRate;
    std::string reportedBadSetting_; // the last bad battery value warned about
    std::string reportedBadQuality_; // the last bad quality value warned about
    PowerState power_;
    std::optional<Clock::time_point> nextPowerCheck_; // nullopt: the power is not followed

    // The measured frame rate, over windows of about a second.
    Clock::time_point windowStart_{};
    int windowFrames_ = 0;
    double framesPerSecond_ = 0;
    Clock::time_point lastFrame_{};
};

} // namespace wp
