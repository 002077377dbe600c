/*
 * Keeps one entry per monitor name and moves it between Running, Stopping, Ended and GivenUp.
 * SetOutputs compares the entries with the current monitors to start or stop wallpapers, and
 * ChildEnded decides whether an exit means forgetting, restarting or giving up. A stop is just a
 * request, so an entry stays Stopping until ChildEnded reports its id. After StopAll nothing more
 * is launched, and exitCode is meant to be read once finished returns true.
 */
#include "desktop/supervise/Supervisor.h"

#include "desktop/cli/ExitStatus.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace wp {

Supervisor::Supervisor(ChildLauncher& launcher, std::ostream& err, Clock now)
    : launcher_(launcher), err_(err), now_(std::move(now)) {}

// A failed start is not retried or counted as a crash: the monitor is given up on at once, and the
// exception stops here so the other monitors are still served.
void Supervisor::Launch(Monitor& monitor) {
    try {
        monitor.id = launcher_.Start(monitor.output);
        monitor.state = State::Running;
    } catch (const std::runtime_error& e) {
        err_ << "wallpaper run: cannot start the wallpaper on " << monitor.output.name << ": "
             << e.what() << '\n';
        monitor.id = -1;
        monitor.state = State::GivenUp;
        gaveUp_ = true;
    }
}

// The state test matters because an ended entry keeps its old id, which the system may give to a
// later process.
Supervisor::Monitor* Supervisor::ById(int id) {
    for (auto& [name, monitor] : monitors_) {
        if (monitor.id == id &&
            (monitor.state == State::Running || monitor.state == State::Stopping))
            return &monitor;
    }
    return nullptr;
}

void Supervisor::SetOutputs(const std::vector<OutputInfo>& outputs) {
    if (stopping_)
        return;
    sawOutputs_ = sawOutputs_ || !outputs.empty();
    for (auto it = monitors_.begin(); it != monitors_.end();) {
        Monitor& monitor = it->second;
        const bool stays = std::any_of(outputs.begin(), outputs.end(),
                                       [&](const OutputInfo& o) { return o.name == it->first; });
        if (stays) {
            ++it;
            continue;
        }
        if (monitor.state == State::Running) {
            launcher_.Stop(monitor.id);
            monitor.state = State::Stopping;
        }
        if (monitor.state == State::Stopping) {
            monitor.present = false;
            ++it;
        } else {
            it = monitors_.erase(it); // ended or given up: a fresh start when it returns
        }
    }
    for (const OutputInfo& output : outputs) {
        auto it = monitors_.find(output.name);
        if (it != monitors_.end() && it->second.present) {
            it->second.output = output;
            continue;
        }
        // The entry is still Stopping, so nothing is launched here; ChildEnded sees present set
        // again and starts the replacement, which avoids two wallpapers on one monitor.
        if (it != monitors_.end()) {
            // Gone and back while its old process still ends: that one is forgotten.
            it->second.present = true;
            it->second.output = output;
            continue;
        }
        Monitor& monitor = monitors_[output.name];
        monitor.output = output;
        Launch(monitor);
    }
}

void Supervisor::ChildEnded(int id, std::optional<int> exitCode) {
    Monitor* found = ById(id);
    if (!found)
        return;
    Monitor& monitor = *found;
    // A copy, since erasing the entry below destroys the monitor it came from.
    const std::string name = monitor.output.name;
    // An exit after a requested stop is not a crash, whatever its code.
    if (monitor.state == State::Stopping) {
        monitor.state = State::Ended;
        if (!monitor.present) {
            monitors_.erase(name);
        } else if (!stopping_) {
            // It came back while the old one was ending: a new wallpaper for it.
            monitor.crashes.clear();
            Launch(monitor);
        }
        return;
    }
    if (exitCode && (*exitCode == 0 || *exitCode == kExitUsage || *exitCode == kExitNoBackground)) {
        monitor.state = State::Ended;
        if (*exitCode != 0 && !endCode_)
            endCode_ = *exitCode;
        return;
    }
    const auto now = now_();
    // Crashes at 0 s and 9 s make two, so the monitor is given up on; at 0 s and 10 s the first
    // has expired and the wallpaper restarts.
    std::erase_if(monitor.crashes, [&](auto t) { return now - t >= kCrashWindow; });
    monitor.crashes.push_back(now);
    const std::string how =
        exitCode ? "exited with " + std::to_string(*exitCode) : std::string("was killed");
    if (static_cast<int>(monitor.crashes.size()) >= kCrashesToGiveUp) {
        err_ << "wallpaper run: the wallpaper on " << name << " " << how << " and crashed "
             << kCrashesToGiveUp << " times within " << kCrashWindow.count()
             << " s; giving up on that monitor\n";
        monitor.state = State::GivenUp;
        gaveUp_ = true;
        return;
    }
    err_ << "wallpaper run: the wallpaper on " << name << " " << how << "; restarting it\n";
    Launch(monitor);
}

void Supervisor::StopAll() {
    stopping_ = true;
    for (auto& [name, monitor] : monitors_) {
        if (monitor.state == State::Running) {
            launcher_.Stop(monitor.id);
            monitor.state = State::Stopping;
        }
    }
}

std::size_t Supervisor::running() const {
    return static_cast<std::size_t>(
        std::count_if(monitors_.begin(), monitors_.end(), [](const auto& m) {
            return m.second.state == State::Running || m.second.state == State::Stopping;
        }));
}

std::vector<int> Supervisor::runningIds() const {
    std::vector<int> ids;
    for (const auto& [name, monitor] : monitors_) {
        if (monitor.state == State::Running || monitor.state == State::Stopping)
            ids.push_back(monitor.id);
    }
    return ids;
}

bool Supervisor::finished() const {
    if (running() > 0)
        return false;
    // An empty map keeps the supervisor waiting, even when monitors were there before, unless a
    // stop was requested.
    return stopping_ || (sawOutputs_ && !monitors_.empty());
}

int Supervisor::exitCode() const {
    if (stopping_)
        return 0; // asked to end, and ended
    // A recorded exit code outranks a monitor given up on.
    if (endCode_)
        return *endCode_;
    return gaveUp_ ? kExitFailure : 0;
}

} // namespace wp
