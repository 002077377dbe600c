/*
 * Turns inotify events on a directory into one yes-or-no answer about a single file name. The
 * constructor makes sure the directory exists, then opens a non-blocking inotify descriptor and
 * adds the watch; Drain later empties that descriptor and compares each event's name with the
 * stored one. Events for neighbouring files, such as a lock or a temporary file, are consumed
 * without counting.
 */
#include "prefs/PreferenceFileWatcher.h"

#include "prefs/PreferenceDirectory.h"

#include <cerrno>
#include <cstring>
#include <limits.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace wp {

namespace {

[[noreturn]] void ThrowWatch(const std::filesystem::path& dir, int err) {
    throw std::runtime_error("cannot watch preference directory " + dir.string() + ": " +
                             std::strerror(err));
}

} // namespace

PreferenceFileWatcher::PreferenceFileWatcher(const std::filesystem::path& file)
    : name_(file.filename().string()) {
    // A bare file name has an empty parent path, which cannot be watched, so the current directory
    // stands in.
    const std::filesystem::path dir =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    CreatePrivateDirectories(dir);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        ThrowWatch(dir, errno);
    }
    // Moved-from too: a file renamed away is gone for the store as much as a deleted one.
    constexpr std::uint32_t kMask =
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
    // The directory is watched because a watch on the file would follow the old inode and miss a
    // replacement renamed into place.
    if (::inotify_add_watch(fd_, dir.c_str(), kMask) < 0) {
        // Saved first, since close may overwrite errno. The close is needed here because the
        // destructor does not run when a constructor throws.
        const int err = errno;
        ::close(fd_);
        ThrowWatch(dir, err);
    }
}

PreferenceFileWatcher::~PreferenceFileWatcher() {
    ::close(fd_);
}

bool PreferenceFileWatcher::Drain() {
    // Room for at least 16 events with the longest name; read fails if not even one event fits.
    // The alignment is needed for the cast below.
    alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool touched = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return touched; // EAGAIN: nothing more waiting
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            // An overflow event carries no name, so it is tested by its mask; lost events might
            // have concerned the file. The loop goes on after a match, since events left unread
            // would keep the descriptor readable.
            if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name_ == event->name)) {
                touched = true;
            }
            // Events vary in size: len counts the name with its NUL padding, so the next header
            // starts right after it.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace wp
