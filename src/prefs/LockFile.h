// Opening a lock file that lies beside a preference file, in a folder others may write.
// POSIX only.
#pragma once

#include <filesystem>

namespace wp {

// Opens path for flock, creating it (mode 0600) when missing, never through a symbolic link
// and only when it is a regular file: a link or FIFO another user planted must not make us
// create, block on or lock a file of their choosing. Returns the descriptor, or -1 with errno
// ELOOP (path is a link), EINVAL (it is not a regular file) or what open(2) set.
int OpenLockFile(const std::filesystem::path& path);

} // namespace wp
