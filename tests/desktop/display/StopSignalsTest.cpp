#include "desktop/display/StopSignals.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>

namespace wp {
namespace {

bool Readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

TEST(StopSignalsTest, EitherSignalWakesThePollAndStaysStopped) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        StopSignals signals;
        EXPECT_FALSE(Readable(signals.fd()));
        EXPECT_FALSE(signals.Stopped());

        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(Readable(signals.fd()));
        EXPECT_TRUE(signals.Stopped());
        // Emptied, so a loop does not spin on it, but the stop is remembered.
        EXPECT_FALSE(Readable(signals.fd()));
        EXPECT_TRUE(signals.Stopped());
    }
}

// Whatever handled the signals before is back once the object is gone.
TEST(StopSignalsTest, ThePreviousHandlersComeBack) {
    static volatile std::sig_atomic_t heard = 0;
    const auto previous = std::signal(SIGTERM, [](int) { heard = heard + 1; });
    {
        StopSignals signals;
        std::raise(SIGTERM);
        EXPECT_TRUE(signals.Stopped());
        EXPECT_EQ(heard, 0);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(heard, 1);
    std::signal(SIGTERM, previous);
}

} // namespace
} // namespace wp
