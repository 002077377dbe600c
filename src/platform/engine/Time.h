// Frame time, real time and the local wall clock. Real mode reads the system clocks; fixed
// mode advances everything by one step per frame so that a run is reproducible.
#pragma once

#include <cstdint>
#include <string>

namespace wp {

// A local date-time in ticks of 100 ns since 0001-01-01 00:00.
struct DateTime {
    std::int64_t ticks = 0;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// A time span in ticks of 100 ns.
struct TimeSpan {
    std::int64_t ticks = 0;
    double TotalSeconds() const { return static_cast<double>(ticks) * 1e-7; }
    friend auto operator<=>(const TimeSpan&, const TimeSpan&) = default;
};

inline TimeSpan operator-(DateTime a, DateTime b) {
    return {a.ticks - b.ticks};
}
inline DateTime operator+(DateTime a, TimeSpan b) {
    return {a.ticks + b.ticks};
}

constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Parses "YYYY-MM-DDTHH:MM:SS[.fffffff]" (or a space instead of T) as a local date-time;
// throws std::invalid_argument on anything else.
DateTime ParseDateTime(const std::string& text);
// "YYYY-MM-DDTHH:MM:SS.fffffff".
std::string FormatDateTime(DateTime t);
// The system's current local date-time.
DateTime LocalNow();

enum class TimeMode { Real, FixedStep };

class Time {
public:
    // Per-frame values, as the components read them.
    float deltaTime() const { return deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float smoothDeltaTime() const { return smoothDeltaTime_; }
    float time() const { return time_; } // scaled, at frame start
    float realtimeSinceStartup() const { return static_cast<float>(realtime_); }
    double realtimeSinceStartupAsDouble() const { return realtime_; }
    std::int64_t frameCount() const { return frameCount_; }

    float timeScale() const { return timeScale_; }
    void SetTimeScale(float s) { timeScale_ = s; }

    // The longest step a frame may take in real mode; a long pause is cut to this.
    float maximumDeltaTime() const { return maximumDeltaTime_; }
    void SetMaximumDeltaTime(float s) { maximumDeltaTime_ = s; }

    TimeMode mode() const { return mode_; }
    float fixedStep() const { return fixedStep_; }
    void SetRealMode();
    void SetFixedStep(float stepSeconds);

    // The local wall clock. In real mode it is the system clock plus an offset that
    // SetWallClock and ShiftWallClock move; in fixed mode it is virtual and advances
    // by the step each frame.
    DateTime Now() const;
    void SetWallClock(DateTime t);
    void ShiftWallClock(TimeSpan by);

    // Engine: start a frame after `realElapsedSeconds` of real time (ignored in fixed mode).
    void BeginFrame(double realElapsedSeconds);

private:
    TimeMode mode_ = TimeMode::Real;
    float fixedStep_ = 1.0f / 60.0f;
    float timeScale_ = 1.0f;
    float maximumDeltaTime_ = 0.1f;
    float deltaTime_ = 0.0f;
    float unscaledDeltaTime_ = 0.0f;
    float smoothDeltaTime_ = 0.0f;
    float time_ = 0.0f;
    double scaledTime_ = 0.0;
    double realtime_ = 0.0;
    std::int64_t frameCount_ = 0;
    std::int64_t wallOffsetTicks_ = 0; // real mode: added to the system clock
    DateTime virtualNow_{};            // fixed mode
    bool virtualClockSet_ = false;
};

} // namespace wp
