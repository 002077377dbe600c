#include "desktop/run/ThemeTimerLease.h"

#include "prefs/LockFile.h"

#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace wp {

std::filesystem::path ThemeTimerLease::LockPathFor(const std::filesystem::path& preferenceFile) {
    return preferenceFile.parent_path() /
           ("." + preferenceFile.filename().string() + ".theme-lock");
}

ThemeTimerLease::ThemeTimerLease(const std::filesystem::path& preferenceFile) {
    // Nothing is made beside what is not a preference file (a device, a FIFO: the run goes
    // on from defaults), and a planted link is never followed nor a foreign file locked.
    std::error_code ec;
    const auto type = std::filesystem::status(preferenceFile, ec).type();
    if (type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::not_found) {
        unlockable_ = true;
        return;
    }
    fd_ = OpenLockFile(LockPathFor(preferenceFile));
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
