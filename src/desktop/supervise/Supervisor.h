// Runs one wallpaper per monitor, each in a process of its own (the scene's singletons are
// process-wide): starts one for every monitor, ends the one of a monitor that went away,
// restarts one that crashed, and gives up on a monitor whose wallpaper crashed twice within
// 10 s. A monitor that only moved or resized keeps its wallpaper, which follows it itself.
// Standard library only: the processes and the clock are injected, so the rules are tested
// with fakes.
#pragma once

#include "desktop/display/Outputs.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wp {

// Starts and stops the wallpaper processes.
class ChildLauncher {
public:
    virtual ~ChildLauncher() = default;
    // Starts the wallpaper for output; returns its id (a process id). Throws
    // std::runtime_error when it cannot start.
    virtual int Start(const OutputInfo& output) = 0;
    // Asks it to end (SIGTERM); it reports back through Supervisor::ChildEnded.
    virtual void Stop(int id) = 0;
};

class Supervisor {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kCrashesToGiveUp = 2;
    static constexpr std::chrono::seconds kCrashWindow{10};

    // Messages (a crash, giving up) go to err, each a line starting "wallpaper run: ".
    Supervisor(ChildLauncher& launcher, std::ostream& err, Clock now);

    // The monitors now: starts a wallpaper for each new one, stops those of monitors gone.
    // A monitor given up on, or whose wallpaper ended by itself, gets a new chance when it
    // comes back after going away.
    void SetOutputs(const std::vector<OutputInfo>& outputs);

    // A wallpaper process ended. exitCode: its exit status, or nullopt when a signal ended
    // it. 0 (a clean end), 2 (bad usage) and 3 (this desktop cannot have a background) are
    // not restarted, since it would fail the same way again, nor is one that was stopped
    // here; anything else is a crash.
    void ChildEnded(int id, std::optional<int> exitCode);

    // Stops every wallpaper (on SIGINT or SIGTERM); no more are started.
    void StopAll();

    // Wallpapers running or stopping.
    std::size_t running() const;
    // Their ids.
    std::vector<int> runningIds() const;
    // Nothing runs and nothing will start again: every monitor's wallpaper ended or was
    // given up on, or everything was stopped. False while there is no monitor at all, since
    // one may come.
    bool finished() const;
    // What the program exits with once finished: 0 when StopAll ended it; otherwise the first
    // 2 or 3 a wallpaper ended with, 1 when one was given up on, else 0.
    int exitCode() const;

private:
    enum class State { Running, Stopping, Ended, GivenUp };
    struct Monitor {
        OutputInfo output;
        State state = State::Running;
        int id = -1;
        std::vector<std::chrono::steady_clock::time_point> crashes;
        bool present = true; // false once the monitor went away while its process stops
    };

    void Launch(Monitor& monitor);
    Monitor* ById(int id);

    ChildLauncher& launcher_;
    std::ostream& err_;
    Clock now_;
    std::map<std::string, Monitor> monitors_;
    bool stopping_ = false;
    std::optional<int> endCode_; // the first 2 or 3 a wallpaper ended with
    bool gaveUp_ = false;
    bool sawOutputs_ = false;
};

} // namespace wp
