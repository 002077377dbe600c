// Reading a preference file's bytes safely: only a regular file, never more than a few
// megabytes, and never blocking (a FIFO or a device given as the file is refused at once).
// Linux only (POSIX file calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wp {

// The largest preference file read or written: a phone's file is a few kilobytes.
inline constexpr std::size_t kMaxPreferenceFileBytes = 4 * 1024 * 1024;

// The file's bytes, or nullopt when it does not exist. Throws std::runtime_error naming
// the file for one that cannot be opened or read, is not a regular file, or is larger
// than kMaxPreferenceFileBytes.
std::optional<std::string> ReadPreferenceFileBytes(const std::filesystem::path& path);

// Text for a message: at most a short prefix of a long text, with its full length, so a
// huge value never floods a log, a terminal or a dump.
std::string PreferenceTextPreview(std::string_view text, std::size_t maxBytes = 64);

} // namespace wp
