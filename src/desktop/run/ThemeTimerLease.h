// Which of the wallpapers sharing one preference file rotates the themes: the one holding
// an advisory lock on a file beside it. The others follow the theme it writes through the
// preference file watcher, so one theme change is written once, not once per monitor.
// A wallpaper that cannot be seen lets the lock go, so a visible one takes the rotation
// over; so does the end of the holder's process.
#pragma once

#include <chrono>
#include <filesystem>

namespace wp {

class ThemeTimerLease {
public:
    using Clock = std::chrono::steady_clock;
    // How often a wallpaper without the lock tries to take it.
    static constexpr std::chrono::seconds kRetryInterval{1};

    // The lock file is ".NAME.theme-lock" beside the preference file NAME. A lock that
    // cannot be made at all is taken as held: rotating twice beats never rotating.
    explicit ThemeTimerLease(const std::filesystem::path& preferenceFile);
    ~ThemeTimerLease();
    ThemeTimerLease(const ThemeTimerLease&) = delete;
    ThemeTimerLease& operator=(const ThemeTimerLease&) = delete;

    // True when this process rotates the themes. Without the lock it tries to take it at
    // most once per kRetryInterval, so asking every frame costs nothing.
    bool Held(Clock::time_point now = Clock::now());
    // Lets the lock go (the wallpaper is hidden); Held tries to take it again at once.
    void Release();

    static std::filesystem::path LockPathFor(const std::filesystem::path& preferenceFile);

private:
    int fd_ = -1;
    bool held_ = false;
    bool unlockable_ = false; // no lock file: always held
    Clock::time_point nextTry_{};
};

} // namespace wp
