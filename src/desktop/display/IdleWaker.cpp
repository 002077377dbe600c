/*
 * A worker thread alternates between two sleeps: on the condition variable while nothing is armed,
 * and in poll once Arm has handed it descriptors and a deadline. Arm, Disarm and the destructor
 * talk to it through fields guarded by mutex_, and an eventfd added to the polled set breaks the
 * second sleep. Each Arm should be followed by Disarm before the next Arm, because Arm alone does
 * not end a poll in progress.
 */
#include "desktop/display/IdleWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace wp {

IdleWaker::IdleWaker(std::function<void()> wake) : wake_(std::move(wake)) {
    interruptFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (interruptFd_ < 0)
        throw std::runtime_error(std::string("cannot create an eventfd: ") + std::strerror(errno));
    thread_ = std::thread([this] { Watch(); });
}

IdleWaker::~IdleWaker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The thread may be in either sleep, so both are ended before the join: the notification ends
    // the wait for an arm, the write ends the poll.
    armedChanged_.notify_one();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptFd_, &one, sizeof one);
    thread_.join();
    ::close(interruptFd_);
}

void IdleWaker::Arm(std::vector<pollfd> fds, std::optional<Clock::time_point> deadline) {
    {
        std::lock_guard lock(mutex_);
        fds_ = std::move(fds);
        deadline_ = deadline;
        armed_ = true;
        ++generation_;
    }
    armedChanged_.notify_one();
}

void IdleWaker::Disarm() {
    std::lock_guard lock(mutex_);
    // After a wake the thread has already cleared armed_, so no needless interrupt is left for the
    // next wait.
    if (!armed_)
        return;
    armed_ = false;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptFd_, &one, sizeof one);
}

void IdleWaker::Watch() {
    std::vector<pollfd> fds;
    for (;;) {
        std::optional<Clock::time_point> deadline;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            armedChanged_.wait(lock, [this] { return stop_ || armed_; });
            if (stop_)
                return;
            // Working on copies lets poll run without the mutex, so Arm and Disarm never wait for
            // it.
            fds = fds_;
            deadline = deadline_;
            generation = generation_;
        }
        fds.push_back({interruptFd_, POLLIN, 0});
        int timeoutMs = -1;
        if (deadline) {
            // Rounding up keeps poll from returning early: 0.4 ms left becomes 1 ms, not 0. A
            // deadline already past gives 0, and the upper clamp keeps the value within an int.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // never spin
        if (fds.back().revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(interruptFd_, &count, sizeof count);
            continue; // disarmed, re-armed or stopping: look again
        }
        if (ready < 0)
            continue;
        bool fire = false;
        {
            std::lock_guard lock(mutex_);
            // Disarm and a new Arm can slip in between poll returning and this lock; a result
            // polled for generation 4 must not use up generation 5.
            if (armed_ && generation_ == generation) {
                armed_ = false; // once per Arm: the loop handles it, then arms again
                fire = true;
            }
        }
        // Called with the mutex released, so wake can itself use Arm or Disarm without deadlock.
        if (fire)
            wake_();
    }
}

} // namespace wp
