// The preference file's directory: created private to the user. Linux only.
#pragma once

#include <filesystem>

namespace wp {

// Creates dir and any missing parents with mode 0700 (narrowed by the umask). Existing
// directories are left as they are. Throws std::runtime_error naming the directory.
void CreatePrivateDirectories(const std::filesystem::path& dir);

} // namespace wp
