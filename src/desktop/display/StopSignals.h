// SIGINT and SIGTERM as a descriptor a poll() loop waits on, for run loops that do not sleep
// in SDL (whose own handlers only queue an event nobody waits for there). POSIX only.
#pragma once

namespace wp {

class StopSignals {
public:
    // Installs the handlers for the life of the object (one at a time per process); the
    // previous ones come back afterwards. Throws std::runtime_error when no pipe can be made.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal came.
    int fd() const { return read_; }
    // True once SIGINT or SIGTERM arrived; also empties the pipe.
    bool Stopped();

private:
    int read_ = -1;
    int write_ = -1;
    bool stopped_ = false;
};

} // namespace wp
