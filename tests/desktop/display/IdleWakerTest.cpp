#include "desktop/display/IdleWaker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace wp {
namespace {

using namespace std::chrono_literals;

// Waits up to a generous limit for the waker's thread; never a measure of speed.
bool WaitFor(const std::atomic<int>& count, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (count.load() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return count.load() >= expected;
}

TEST(IdleWakerTest, WakesOnceForAReadableDescriptorOrADeadlineAndNeverWhenDisarmed) {
    std::atomic<int> wakes{0};
    IdleWaker waker([&] { ++wakes; });
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);

    waker.Arm({{fds[0], POLLIN, 0}}, std::nullopt);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(WaitFor(wakes, 1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(wakes.load(), 1); // once per arm, though the pipe stays readable
    waker.Disarm();
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);

    waker.Arm({{fds[0], POLLIN, 0}}, IdleWaker::Clock::now() + 10ms);
    EXPECT_TRUE(WaitFor(wakes, 2));
    waker.Disarm();

    // Disarmed before anything happens: the later write and deadline wake nobody.
    waker.Arm({{fds[0], POLLIN, 0}}, IdleWaker::Clock::now() + 30ms);
    waker.Disarm();
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(wakes.load(), 2);
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
} // namespace wp
