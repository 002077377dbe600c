/*
 * Turns a signal into a byte in a non-blocking pipe whose read end a loop can poll. The
 * constructor makes the pipe and installs the handler, the handler writes to the descriptor held
 * in a process-wide atomic, and Stopped drains the pipe and remembers the result.
 */
#include "desktop/display/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace wp {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<int> gWakeFd{-1};
struct sigaction gPrevious[std::size(kSignals)];

extern "C" void OnStopSignal(int) {
    // write() may change errno, and the interrupted code could be about to read its own value.
    const int saved = errno;
    const int fd = gWakeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already says the same; nothing to do about a failed write.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

StopSignals::StopSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make the signal pipe: ") +
                                 std::strerror(errno));
    read_ = fds[0];
    write_ = fds[1];
    // Set before the handlers go in, so the first signal already finds the pipe.
    gWakeFd.store(write_);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked poll() returns at once
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

StopSignals::~StopSignals() {
    // The old handlers go back before the descriptor is cleared and closed, so a signal that comes
    // later no longer leads to this pipe.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gWakeFd.store(-1);
    ::close(read_);
    ::close(write_);
}

bool StopSignals::Stopped() {
    char buffer[64];
    // The loop ends when the emptied non-blocking pipe makes read() return -1. stopped_ is never
    // reset, so later calls still report the stop.
    while (::read(read_, buffer, sizeof buffer) > 0)
        stopped_ = true;
    return stopped_;
}

} // namespace wp
