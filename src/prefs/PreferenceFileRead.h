// Reading a preference file's bytes safely: only a regular file, never more than a few
// megabytes, and never blocking (a FIFO or a device given as the file is refused at once).
// Linux only (POSIX file calls).
#pragma once

#include "platform/host/PreferenceStore.h" // PreferenceTextPreview, for messages

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace wp {

// The largest preference file read or written: a phone's file is a few kilobytes.
inline constexpr std::size_t kMaxPreferenceFileBytes = 4 * 1024 * 1024;

// The file's bytes, or nullopt when it does not exist. Throws std::runtime_error naming
// the file for one that cannot be opened or read, is not a regular file, or is larger
// than kMaxPreferenceFileBytes.
std::optional<std::string> ReadPreferenceFileBytes(const std::filesystem::path& path);

} // namespace wp
