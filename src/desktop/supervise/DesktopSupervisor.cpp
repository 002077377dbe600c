#include "desktop/supervise/DesktopSupervisor.h"

#include "desktop/display/monitors/OutputWatcher.h"
#include "desktop/supervise/Supervisor.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace wp {

namespace {

constexpr int kFailure = 1;
// Tells a wallpaper which process supervises it, so it can end when that one does.
constexpr const char* kSupervisorVariable = "WALLPAPER_SUPERVISOR_PID";
// How long the wallpapers get to end after SIGTERM before they are killed.
constexpr int kStopGraceMs = 10000;

// This program's own command line, as it was started.
std::vector<std::string> OwnArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (args.empty())
        throw std::runtime_error("cannot read this program's command line");
    return args;
}

// Each wallpaper is this program again with the same options, limited to its monitor.
class ProcessLauncher : public ChildLauncher {
public:
    explicit ProcessLauncher(const sigset_t& parentMask) : parentMask_(parentMask) {
        // The program file itself, found again through /proc (the name it was started by
        // may be relative or found on PATH); argv[0] stays as typed, for ps and top.
        arguments_ = OwnArguments();
        const std::string name = std::string(kSupervisorVariable) + "=";
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::string_view(*variable).substr(0, name.size()) != name)
                environment_.push_back(*variable);
        }
        environment_.push_back(name + std::to_string(::getpid()));
    }

    int Start(const OutputInfo& output) override {
        std::vector<std::string> args = arguments_;
        args.push_back("--output");
        args.push_back(output.name);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        // The child starts with the signals as they were before the supervisor took them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setsigmask(&attributes, &parentMask_);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> envp;
        for (std::string& variable : environment_)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int error =
            posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        if (error != 0)
            throw std::runtime_error(std::strerror(error));
        return pid;
    }

    void Stop(int id) override { ::kill(id, SIGTERM); }

private:
    sigset_t parentMask_;
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_; // this one's, naming this process the supervisor
};

void ReapChildren(Supervisor& supervisor) {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        supervisor.ChildEnded(pid, WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status))
                                                     : std::nullopt);
    }
}

} // namespace

void EndWithSupervisor() {
    const char* value = std::getenv(kSupervisorVariable);
    if (value == nullptr)
        return;
    const std::string supervisor = value;
    ::unsetenv(kSupervisorVariable); // not for what this process may start
    if (supervisor != std::to_string(::getppid()))
        return; // started by hand with the variable inherited: nobody to follow
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The supervisor may have died before the request took effect.
    if (supervisor != std::to_string(::getppid()))
        ::raise(SIGTERM);
}

int RunDesktopSupervisor(DisplayServer server, std::ostream& err) {
    std::unique_ptr<OutputWatcher> watcher;
    try {
        watcher = WatchOutputs(server);
    } catch (const std::runtime_error& e) {
        err << "wallpaper run: " << e.what() << '\n';
        return kFailure;
    }

    // Signals arrive on a descriptor, so one poll waits for them and for the monitors.
    sigset_t handled, previous;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGCHLD);
    sigprocmask(SIG_BLOCK, &handled, &previous);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        err << "wallpaper run: cannot wait for signals: " << std::strerror(errno) << '\n';
        return kFailure;
    }

    int code = 0;
    try {
        ProcessLauncher launcher(previous);
        Supervisor supervisor(launcher, err, [] { return std::chrono::steady_clock::now(); });
        supervisor.SetOutputs(watcher->List());
        bool stopping = false;
        auto stopDeadline = std::chrono::steady_clock::now();
        while (!supervisor.finished()) {
            std::array<pollfd, 2> ready{{{signals, POLLIN, 0}, {watcher->fd(), POLLIN, 0}}};
            int timeoutMs = -1;
            if (stopping) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    stopDeadline - std::chrono::steady_clock::now());
                timeoutMs = static_cast<int>(std::max<long long>(0, left.count()));
            }
            // The X connection may hold events read already; drain before sleeping.
            if (watcher->Drain() && !stopping)
                supervisor.SetOutputs(watcher->List());
            if (::poll(ready.data(), ready.size(), timeoutMs) < 0 && errno != EINTR)
                throw std::runtime_error(std::string("cannot wait: ") + std::strerror(errno));
            if (ready[0].revents & POLLIN) {
                signalfd_siginfo info{};
                while (::read(signals, &info, sizeof info) == sizeof info) {
                    if ((info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM) && !stopping) {
                        stopping = true;
                        stopDeadline = std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(kStopGraceMs);
                        supervisor.StopAll();
                    }
                }
                ReapChildren(supervisor);
            }
            if (stopping && std::chrono::steady_clock::now() >= stopDeadline) {
                // What has not ended in time is killed, and waited for.
                for (const int id : supervisor.runningIds()) {
                    ::kill(id, SIGKILL);
                    ::waitpid(id, nullptr, 0);
                }
                break;
            }
        }
        code = supervisor.exitCode();
    } catch (const std::runtime_error& e) {
        err << "wallpaper run: " << e.what() << '\n';
        code = kFailure;
    }
    ::close(signals);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return code;
}

} // namespace wp
