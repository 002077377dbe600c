#include "desktop/run/ThemeTimerLease.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wp {

std::filesystem::path ThemeTimerLease::LockPathFor(const std::filesystem::path& preferenceFile) {
    return preferenceFile.parent_path() /
           ("." + preferenceFile.filename().string() + ".theme-lock");
}

ThemeTimerLease::ThemeTimerLease(const std::filesystem::path& preferenceFile) {
    fd_ = ::open(LockPathFor(preferenceFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    unlockable_ = fd_ < 0;
}

ThemeTimerLease::~ThemeTimerLease() {
    if (fd_ >= 0)
        ::close(fd_); // lets the lock go
}

bool ThemeTimerLease::Held(Clock::time_point now) {
    if (unlockable_ || held_)
        return true;
    if (now < nextTry_)
        return false;
    nextTry_ = now + kRetryInterval;
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
}

void ThemeTimerLease::Release() {
    if (held_ && fd_ >= 0)
        ::flock(fd_, LOCK_UN);
    held_ = false;
    nextTry_ = {};
}

} // namespace wp
