/*
 * Draws a frame counter, rate and time left on a single line that each redraw overwrites from its
 * start. Update stores the progress and limits how often Draw runs; Finish draws once more and
 * ends the line, after which Update only stores. The rate is the average since construction, so
 * the bar should be made just before the work starts. The stream is kept as a pointer and used by
 * the destructor, so it must outlive the bar.
 */
#include "desktop/cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wp {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Also sizes the line buffer in Draw, so the width clamp in the constructor is what keeps that
// buffer from overflowing.
constexpr int kMaxWidth = 240;

} // namespace

ProgressBar::ProgressBar(std::ostream& out, std::int64_t total, bool enabled, int widthColumns,
                         Clock now)
    : out_(&out), total_(std::max<std::int64_t>(total, 0)), enabled_(enabled),
      width_(std::clamp(widthColumns, 20, kMaxWidth)), now_(std::move(now)) {
    start_ = Now();
}

ProgressBar::~ProgressBar() {
    Finish();
}

ProgressBar ProgressBar::ForStandardError(std::int64_t total) {
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // 80 columns stand in when the terminal does not tell its size or reports 0.
    int columns = 80;
    winsize size{};
    if (terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        columns = size.ws_col;
    return ProgressBar(std::cerr, total, terminal, columns);
}

std::chrono::steady_clock::time_point ProgressBar::Now() const {
    return now_ ? now_() : std::chrono::steady_clock::now();
}

void ProgressBar::Update(std::int64_t done) {
    done_ = std::clamp<std::int64_t>(done, 0, total_);
    if (!enabled_ || finished_)
        return;
    const auto now = Now();
    // The first draw and the one that reaches the total skip the wait, so a short run still shows
    // both.
    if (drawn_ && done_ < total_ && now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    Draw(done_);
}

void ProgressBar::Finish() {
    if (finished_)
        return;
    finished_ = true;
    if (!enabled_)
        return;
    Draw(done_);
    *out_ << '\n' << std::flush;
}

void ProgressBar::Draw(std::int64_t done) {
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(Now() - start_).count();
    // A total of 0 counts as complete, which avoids dividing by zero.
    const double fraction =
        total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;

    // " 42%  420/1000 frames  12.3 fps  0:45 left", the bar takes what is left of the line.
    char tail[96];
    int tailLength = 0;
    if (rate > 0 && done < total_) {
        // Adding 0.5 rounds to the nearest second: 580 frames left at 12.5 fps is 46.4 s, shown as
        // 0:46.
        const auto left = static_cast<long long>(static_cast<double>(total_ - done) / rate + 0.5);
        tailLength =
            std::snprintf(tail, sizeof tail, " %3d%%  %lld/%lld frames  %.1f fps  %lld:%02lld left",
                          static_cast<int>(fraction * 100), static_cast<long long>(done),
                          static_cast<long long>(total_), rate, left / 60, left % 60);
    } else {
        tailLength = std::snprintf(tail, sizeof tail, " %3d%%  %lld/%lld frames  %.1f fps",
                                   static_cast<int>(fraction * 100), static_cast<long long>(done),
                                   static_cast<long long>(total_), rate);
    }
    // One column stays free so that a full line never wraps; the bar takes the rest, at
    // least 10 columns, and on a narrow terminal the tail is cut.
    const int usable = width_ - 1;
    // snprintf returns the length it wanted, which may exceed the buffer, or a negative value on
    // error; the clamp covers both. At the smallest width, 20, usable is 19, the tail gets at most
    // 7 columns and the bar keeps 10.
    tailLength = std::clamp(tailLength, 0,
                            std::min(static_cast<int>(sizeof tail) - 1, std::max(0, usable - 12)));
    // Brackets, bar and tail add up to usable on every draw, so a shorter tail leaves nothing of
    // the previous line behind.
    const int barWidth = usable - 2 - tailLength;
    const int filled = static_cast<int>(fraction * barWidth);

    char line[kMaxWidth + 8];
    int n = 0;
    line[n++] = '\r';
    line[n++] = '[';
    // At 100% filled equals barWidth, so the arrow disappears and the bar is all '#'.
    for (int i = 0; i < barWidth; ++i)
        line[n++] = i < filled ? '#' : (i == filled ? '>' : '.');
    line[n++] = ']';
    out_->write(line, n);
    out_->write(tail, tailLength);
    out_->flush();
}

} // namespace wp
