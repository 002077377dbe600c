/*
 * Converts between calendar dates and 100 ns ticks, and advances the frame clocks. Parsing and
 * formatting share one pair of day-number conversions. Time keeps a real wall clock, as an offset
 * from the system's, beside a virtual one, and the mode decides which of them Now reads.
 * BeginFrame must run once per frame, since it moves the clocks and derives the deltas from the
 * current mode, step and scale.
 */
#include "platform/engine/Time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace wp {

namespace {
// Days from 0001-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Howard Hinnant's algorithm, shifted to the year-1 epoch.
    y -= m <= 2;
    // Years start in March here, so the leap day comes last. Subtracting 399 first makes the
    // division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Counts days from 1 March: 1 January gives (153 * 10 + 2) / 5 + 0 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t daysFrom1970 = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return daysFrom1970 + 719162; // 0001-01-01 .. 1970-01-01
}

void CivilFromDays(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d) {
    // The net shift of 306 days moves the origin from 1 January of year 1 back to 1 March of year
    // 0. Day 0 thus becomes 306, which decodes to mp 10, day 1, month 1, and the year goes up from
    // 0 to 1.
    std::int64_t z = days - 719162 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr std::int64_t kTicksPerDay = 86400LL * kTicksPerSecond;
} // namespace

DateTime ParseDateTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
    char sep = 0;
    // The %n count is not part of sscanf's result, so seven means that every field was read. A %2d
    // can also read a sign, hence the checks for negative values.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s,
                    &consumed) != 7 ||
        (sep != 'T' && sep != ' ') || y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
        mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) {
        throw std::invalid_argument("not a date-time (want YYYY-MM-DDTHH:MM:SS): " + text);
    }
    std::int64_t fraction = 0;
    std::size_t pos = static_cast<std::size_t>(consumed);
    if (pos < text.size() && text[pos] == '.') {
        std::int64_t scale = kTicksPerSecond / 10;
        ++pos;
        if (pos >= text.size())
            throw std::invalid_argument("not a date-time: " + text);
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            // The first digit is worth 1,000,000 ticks, so ".25" gives 2,000,000 + 500,000. After
            // seven digits scale is 0, and further digits are accepted but add nothing.
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
        }
    }
    if (pos != text.size())
        throw std::invalid_argument("not a date-time: " + text);
    unsigned cy, cm, cd;
    std::int64_t yy;
    const std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // Converting back exposes days that the month lacks: 2023-02-30 returns as 2 March and is
    // rejected.
    CivilFromDays(days, yy, cm, cd);
    cy = static_cast<unsigned>(yy);
    if (cy != static_cast<unsigned>(y) || cm != static_cast<unsigned>(mo) ||
        cd != static_cast<unsigned>(d)) {
        throw std::invalid_argument("no such day: " + text);
    }
    return {days * kTicksPerDay + (h * 3600LL + mi * 60LL + s) * kTicksPerSecond + fraction};
}

std::string FormatDateTime(DateTime t) {
    std::int64_t days = t.ticks / kTicksPerDay;
    std::int64_t rest = t.ticks % kTicksPerDay;
    // Division truncates towards zero, so ticks before year 1 borrow a day: -1 tick becomes day -1
    // with the last tick of that day as the rest.
    if (rest < 0) {
        rest += kTicksPerDay;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    const std::int64_t secs = rest / kTicksPerSecond;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%07lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60),
                  static_cast<long long>(rest % kTicksPerSecond));
    return buf;
}

DateTime LocalNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t tt = system_clock::to_time_t(now);
    std::tm local{};
    // Only the offset from UTC is taken from the local time, as it applies at this moment; the
    // fraction of a second comes from now itself.
    localtime_r(&tt, &local);
    const std::int64_t unixTicks =
        duration_cast<duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(
            now.time_since_epoch())
            .count();
    // Ticks from year 1 to 1970: 719162 days of 864,000,000,000 ticks.
    constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
    return {kUnixEpochTicks + unixTicks +
            static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond};
}

void Time::SetRealMode() {
    mode_ = TimeMode::Real;
}

void Time::SetFixedStep(float stepSeconds) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(stepSeconds > 0.0f) || !std::isfinite(stepSeconds)) {
        throw std::invalid_argument("the fixed step must be a positive number of seconds");
    }
    // Now must be read before the mode changes, while it still gives the real clock. A time chosen
    // through SetWallClock is kept instead.
    if (mode_ != TimeMode::FixedStep && !virtualClockSet_)
        virtualNow_ = Now();
    mode_ = TimeMode::FixedStep;
    fixedStep_ = stepSeconds;
}

DateTime Time::Now() const {
    if (mode_ == TimeMode::FixedStep)
        return virtualNow_;
    return {LocalNow().ticks + wallOffsetTicks_};
}

void Time::SetWallClock(DateTime t) {
    // Both clocks are set, so the chosen time holds in either mode.
    virtualNow_ = t;
    virtualClockSet_ = true;
    wallOffsetTicks_ = t.ticks - LocalNow().ticks;
}

void Time::ShiftWallClock(TimeSpan by) {
    virtualNow_ = virtualNow_ + by;
    wallOffsetTicks_ += by.ticks;
}

void Time::BeginFrame(double realElapsedSeconds) {
    // Frame time is the time at the start of the frame: the sum of the earlier steps.
    const bool first = frameCount_ == 0;
    double realStep = mode_ == TimeMode::FixedStep ? fixedStep_ : std::max(0.0, realElapsedSeconds);
    // No earlier frame exists to measure from, so the first real step is a nominal 1/60 s.
    if (first && mode_ == TimeMode::Real)
        realStep = 1.0 / 60.0;
    if (!first) {
        realtime_ += realStep;
        if (mode_ == TimeMode::FixedStep) {
            // Rounded to whole ticks each frame: a step of 1/60 s adds 166667. The time scale has
            // no effect on this clock.
            virtualNow_.ticks +=
                static_cast<std::int64_t>(std::llround(realStep * kTicksPerSecond));
        }
        // deltaTime_ still holds the previous frame's step, so this must come before it is
        // recomputed below.
        scaledTime_ += deltaTime_;
    }
    time_ = static_cast<float>(scaledTime_);
    // A long pause in real time is cut to the maximum step; a chosen fixed step is kept.
    unscaledDeltaTime_ = static_cast<float>(
        mode_ == TimeMode::FixedStep ? realStep
                                     : std::min(realStep, static_cast<double>(maximumDeltaTime_)));
    deltaTime_ = unscaledDeltaTime_ * timeScale_;
    // Moves a fifth of the way to the new step: from 0.016 with a step of 0.026 it becomes 0.018.
    smoothDeltaTime_ =
        first ? deltaTime_ : smoothDeltaTime_ + (deltaTime_ - smoothDeltaTime_) * 0.2f;
    ++frameCount_;
}

} // namespace wp
