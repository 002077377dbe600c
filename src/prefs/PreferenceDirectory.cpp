/*
 * Creates a directory path by trying the deepest directory first, climbing to the parent only when
 * mkdir reports ENOENT, then retrying on the way back.
 */
#include "prefs/PreferenceDirectory.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace wp {

namespace {

bool MakeOne(const std::filesystem::path& dir) {
    // EEXIST counts as success, so losing a race to another process is no error.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

[[noreturn]] void ThrowMkdir(const std::filesystem::path& dir) {
    throw std::runtime_error("cannot create directory " + dir.string() + ": " +
                             std::strerror(errno));
}

} // namespace

void CreatePrivateDirectories(const std::filesystem::path& dir) {
    if (dir.empty() || MakeOne(dir)) {
        return;
    }
    if (errno != ENOENT) {
        ThrowMkdir(dir);
    }
    CreatePrivateDirectories(dir.parent_path());
    if (!MakeOne(dir)) {
        ThrowMkdir(dir);
    }
}

} // namespace wp
