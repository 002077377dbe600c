// Wakes a loop that sleeps in the window system's event wait when one of a few descriptors
// becomes readable (a control request, a preference edit) or a deadline passes: a thread
// polls them for the loop and calls wake, which posts a window-system event. One wait at
// a time: the loop arms it right before it sleeps and disarms it right after. POSIX and
// the standard library only; wake must be safe to call from another thread.
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace wp {

class IdleWaker {
public:
    using Clock = std::chrono::steady_clock;

    explicit IdleWaker(std::function<void()> wake);
    ~IdleWaker();
    IdleWaker(const IdleWaker&) = delete;
    IdleWaker& operator=(const IdleWaker&) = delete;

    // wake runs once when one of fds is readable or at deadline (nullopt: never), unless
    // Disarm comes first. The descriptors must stay open until Disarm.
    void Arm(std::vector<pollfd> fds, std::optional<Clock::time_point> deadline);
    void Disarm();

private:
    void Watch();

    std::function<void()> wake_;
    int interruptFd_ = -1; // an eventfd that ends the thread's poll
    std::mutex mutex_;
    std::condition_variable armedChanged_;
    bool stop_ = false;
    bool armed_ = false;
    std::uint64_t generation_ = 0;
    std::vector<pollfd> fds_;
    std::optional<Clock::time_point> deadline_;
    std::thread thread_;
};

} // namespace wp
