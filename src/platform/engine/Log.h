// The engine's log: lines go to an injectable sink and the most recent ones are kept so
// tests and state dumps can read them.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace wp {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;

    void Info(std::string text) { Write(LogLevel::Info, std::move(text)); }
    void Warning(std::string text) { Write(LogLevel::Warning, std::move(text)); }
    void Error(std::string text) { Write(LogLevel::Error, std::move(text)); }
    void Write(LogLevel level, std::string text);

    void SetSink(Sink sink) { sink_ = std::move(sink); }
    // Lines kept in memory; the oldest are dropped beyond the capacity.
    const std::deque<LogLine>& lines() const { return lines_; }
    void SetCapacity(std::size_t lines) { capacity_ = lines; }
    void Clear() { lines_.clear(); }

private:
    Sink sink_;
    std::deque<LogLine> lines_;
    std::size_t capacity_ = 2000;
};

const char* LogLevelName(LogLevel level);

} // namespace wp
