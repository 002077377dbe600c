/*
 * Keeps the most recent log lines up to a capacity, hands new ones to the sink if one is set, and
 * names the levels.
 */
#include "platform/engine/Log.h"

namespace wp {

void Log::Write(LogLevel level, std::string text) {
    lines_.push_back({level, std::move(text)});
    while (lines_.size() > capacity_)
        lines_.pop_front();
    if (sink_)
        sink_(lines_.back());
}

const char* LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "info";
}

} // namespace wp
