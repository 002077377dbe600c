// A one-line progress bar for long headless runs, redrawn in place on a terminal. Draws
// nothing when disabled (standard error is not a terminal), so logs and pipes stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>

namespace wp {

class ProgressBar {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // total: the number of steps the run will take. widthColumns: the line's width.
    ProgressBar(std::ostream& out, std::int64_t total, bool enabled, int widthColumns = 80,
                Clock now = {});
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // For standard error: enabled when it is a terminal, as wide as the terminal.
    static ProgressBar ForStandardError(std::int64_t total);

    // done steps of total; redraws at most every 100 ms of the clock, and always at the end.
    // Allocates nothing.
    void Update(std::int64_t done);
    // Draws the final state and ends the line. Idempotent; the destructor calls it.
    void Finish();

    bool enabled() const { return enabled_; }

private:
    void Draw(std::int64_t done);
    std::chrono::steady_clock::time_point Now() const;

    std::ostream* out_;
    std::int64_t total_;
    bool enabled_;
    int width_;
    Clock now_;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastDraw_{};
    std::int64_t done_ = 0;
    bool drawn_ = false;
    bool finished_ = false;
};

} // namespace wp
