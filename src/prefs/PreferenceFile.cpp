#include "prefs/PreferenceFile.h"

#include "prefs/LockFile.h"
#include "prefs/PreferenceDirectory.h"
#include "prefs/PreferenceFileRead.h"
#include "prefs/PreferenceXml.h"
#include "prefs/RenameNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <signal.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

// glibc before 2.35 names the thread of a SIGEV_THREAD_ID timer only by its inner field.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace wp {

namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

[[noreturn]] void ThrowIo(const std::filesystem::path& target, const std::string& step,
                          const std::filesystem::path& on, int err) {
    throw std::runtime_error("cannot " + step + " preference file " + target.string() +
                             (on == target ? "" : " (" + on.string() + ")") + ": " +
                             ErrnoText(err));
}

// 0 on success, else errno.
int SyncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The file that a write replaces: the preference path, or the file its symlinks lead to
// (a dotfile manager's link stays a link). A dangling link leads to the file it names.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        char buf[4096];
        const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf)
            ThrowIo(path, "follow the symlink of", target, n < 0 ? errno : ENAMETOOLONG);
        const std::filesystem::path next(std::string(buf, static_cast<std::size_t>(n)));
        target = next.is_absolute() ? next : DirectoryOf(target) / next;
    }
    ThrowIo(path, "follow the symlinks of", path, ELOOP);
}

#if defined(__linux__)
// Interrupts a blocked flock at its deadline; does nothing else.
extern "C" void OnLockDeadline(int) {}

int LockDeadlineSignal() {
    static const int signal = [] {
        const int s = SIGRTMIN + 3;
        struct sigaction action {};
        action.sa_handler = OnLockDeadline;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the blocked flock must return at the deadline
        ::sigaction(s, &action, nullptr);
        return s;
    }();
    return signal;
}

// Takes flock on fd within timeout: 0, EWOULDBLOCK when it stayed taken, else the errno.
// A waiter that polled would lose the lock for ever to writers that let it go and take it
// back in a loop; a blocked flock is woken the moment it is let go. A timer aimed at this
// thread alone ends the wait, and keeps ringing in case it rang just before flock began.
int LockWithin(int fd, std::chrono::milliseconds timeout) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK)
        return errno;
    const int signal = LockDeadlineSignal();
    sigset_t only, saved;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, &saved);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event.sigev_notify_thread_id = ::gettid();
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        const int err = errno;
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return err;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    itimerspec ring{};
    ring.it_value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    ring.it_value.tv_nsec = static_cast<long>(timeout.count() % 1000) * 1'000'000L;
    if (ring.it_value.tv_sec == 0 && ring.it_value.tv_nsec == 0)
        ring.it_value.tv_nsec = 1;
    ring.it_interval.tv_nsec = 10'000'000L;
    ::timer_settime(timer, 0, &ring, nullptr);
    int result = 0;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            result = errno;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result = EWOULDBLOCK;
            break;
        }
    }
    ::timer_delete(timer); // a ring still pending is taken here, where nothing waits
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return result;
}
#else
// No timers aimed at one thread here (a browser's file system, which one process uses): the
// lock is polled until the deadline.
int LockWithin(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return errno;
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        ::usleep(1000);
    }
    return 0;
}
#endif

// Holds flock on "<target>.lock" while it lives: one writer at a time, across processes.
class WriteLock {
public:
    WriteLock(const std::filesystem::path& path, const std::filesystem::path& target,
              std::chrono::milliseconds timeout) {
        const std::filesystem::path lock = target.string() + PreferenceFile::kLockSuffix;
        fd_ = OpenLockFile(lock);
        if (fd_ < 0 && errno == ELOOP)
            throw std::runtime_error("cannot lock preference file " + path.string() + ": " +
                                     lock.string() +
                                     " is a symbolic link, which is never followed; nothing "
                                     "was written");
        if (fd_ < 0 && errno == EINVAL)
            throw std::runtime_error("cannot lock preference file " + path.string() + ": " +
                                     lock.string() + " is not a regular file; nothing was written");
        if (fd_ < 0)
            ThrowIo(path, "create the lock file of", lock, errno);
        const int err = LockWithin(fd_, timeout);
        if (err != 0) {
            ::close(fd_);
            if (err != EWOULDBLOCK)
                ThrowIo(path, "lock", lock, err);
            throw std::runtime_error("cannot write preference file " + path.string() +
                                     ": another program has held its lock (" + lock.string() +
                                     ") for " + std::to_string(timeout.count()) +
                                     " ms; nothing was written, try again");
        }
    }
    ~WriteLock() { ::close(fd_); } // closing releases the lock
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_ = -1;
};

// The pid of a temporary file "<name><infix>PID" of ours, or 0.
pid_t TemporaryPid(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (c < '0' || c > '9' || pid > 100'000'000)
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Removes the temporary files that writers which died mid-write left beside target. Runs
// under the lock, so no live writer of ours is between creating and renaming its file;
// a pid that is alive (possibly reused) keeps its file all the same.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
    const std::filesystem::path dir = DirectoryOf(target);
    const std::string name = target.filename().string();
    const std::string prefixes[] = {name + ".tmp-",
                                    name + PreferenceFile::kLastGoodSuffix + ".tmp-"};
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        for (const std::string& prefix : prefixes) {
            const pid_t pid = TemporaryPid(entry->d_name, prefix);
            if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
                ::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

// A file the user cannot write (no write bit at all, or no permission) is not replaced:
// making it read-only is how people say "leave my settings alone".
void CheckWritable(const std::filesystem::path& path, const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return; // a new file
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw std::runtime_error("cannot write preference file " + path.string() +
                                 (target == path ? "" : " (" + target.string() + ")") +
                                 ": it is read-only (mode " + mode +
                                 "); left it as it is, nothing was written");
    }
}

// Writes bytes to a new file temp and renames it onto dest; the caller syncs the
// directory. 0 on success, else errno (temp is then gone).
int WriteAndRename(const std::string& bytes, const std::filesystem::path& temp,
                   const std::filesystem::path& dest, bool sync, const char** step) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = ::open(temp.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) {
        // Left by an earlier process that had our pid and died mid-write.
        fd = ::open(temp.c_str(), kFlags, 0600);
    }
    if (fd < 0) {
        *step = "create the temporary file for";
        return errno;
    }
    const auto fail = [&](const char* what, int err, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temp.c_str());
        *step = what;
        return err;
    };
    // The umask may have narrowed the mode; preferences are private either way.
    if (::fchmod(fd, 0600) != 0)
        return fail("set the mode of", errno, true);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("write", errno, true);
        }
        done += static_cast<std::size_t>(n);
    }
    if (sync && ::fsync(fd) != 0)
        return fail("flush", errno, true);
    if (::close(fd) != 0)
        return fail("close", errno, false);
    if (::rename(temp.c_str(), dest.c_str()) != 0)
        return fail("replace", errno, false);
    return 0;
}

// Floats compare by their bits so that a stored NaN is not a change on every poll.
bool SameValue(const PreferenceValue& a, const PreferenceValue& b) {
    const float* fa = std::get_if<float>(&a);
    const float* fb = std::get_if<float>(&b);
    if (fa != nullptr && fb != nullptr) {
        return std::memcmp(fa, fb, sizeof(float)) == 0;
    }
    return a == b;
}

std::set<std::string> ChangedKeys(const PreferenceMap& before, const PreferenceMap& after) {
    std::set<std::string> changed;
    for (const auto& [key, value] : before) {
        const auto it = after.find(key);
        if (it == after.end() || !SameValue(value, it->second)) {
            changed.insert(key);
        }
    }
    for (const auto& [key, value] : after) {
        if (before.find(key) == before.end()) {
            changed.insert(key);
        }
    }
    return changed;
}

std::string Timestamp(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

} // namespace

PreferenceFile::PreferenceFile(std::filesystem::path path, WarningSink onWarning)
    : PreferenceFile(std::move(path), Options{std::move(onWarning), {}}) {}

PreferenceFile::PreferenceFile(std::filesystem::path path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
    std::optional<std::string> bytes;
    try {
        bytes = ReadPreferenceFileBytes(path_);
    } catch (const std::runtime_error& e) {
        // Left in place: a later write retries the read and fails loudly rather than
        // overwrite what it could not read.
        reportedError_ = e.what();
        StartFromLastGood(std::string(e.what()) + "; left it in place", false);
        return;
    }
    if (!bytes) {
        return;
    }
    try {
        values_ = ParsePreferenceXml(*bytes);
        known_ = std::move(bytes);
    } catch (const PreferenceFormatError& e) {
        std::string where;
        bool moved = false;
        try {
            where = "moved it to " + MoveAside(WriteTarget(path_)).string();
            moved = true;
        } catch (const std::runtime_error& moveError) {
            where = std::string("left it in place: ") + moveError.what();
            reportedCorrupt_ = std::move(bytes);
        }
        StartFromLastGood("preference file " + path_.string() + " is corrupt (" + e.what() + "); " +
                              where,
                          moved);
    }
}

void PreferenceFile::MakeFolderIfAsked() {
    if (options_.makeFolder)
        CreatePrivateDirectories(DirectoryOf(path_));
}

void PreferenceFile::StartFromLastGood(const std::string& problem, bool restore) {
    std::string message = problem;
    try {
        const std::filesystem::path copy = WriteTarget(path_).string() + kLastGoodSuffix;
        const std::optional<std::string> bytes = ReadPreferenceFileBytes(copy);
        if (!bytes)
            throw std::runtime_error("there is no last good copy");
        values_ = ParsePreferenceXml(*bytes);
        message += "; starting from the last good copy " + copy.string();
    } catch (const std::exception& e) {
        values_.clear();
        Warn(message + "; starting with defaults");
        loadProblem_ = message + "; starting with defaults";
        return;
    }
    if (restore) {
        // The bad file is aside; the copy takes its place, unless another program wrote a
        // new file meanwhile (the next poll then brings that in).
        try {
            const std::filesystem::path target = WriteTarget(path_);
            MakeFolderIfAsked();
            const WriteLock lock(path_, target, options_.lockTimeout);
            if (!ReadPreferenceFileBytes(path_)) {
                known_ = Write(values_, target);
                message += ", which replaces it";
            }
        } catch (const std::runtime_error& e) {
            message += std::string(" (cannot put it in place: ") + e.what() + ")";
        }
    }
    Warn(message);
    loadProblem_ = message;
}

std::string PreferenceFile::GetString(const std::string& key, const std::string& defaultValue) {
    return ReadPreference<std::string>(values_, key, defaultValue);
}

bool PreferenceFile::GetBool(const std::string& key, bool defaultValue) {
    return ReadPreference<bool>(values_, key, defaultValue);
}

std::int32_t PreferenceFile::GetInt(const std::string& key, std::int32_t defaultValue) {
    return ReadPreference<std::int32_t>(values_, key, defaultValue);
}

void PreferenceFile::StartEditing() {
    if (!pending_) {
        pending_.emplace();
    }
}

void PreferenceFile::Stage(const std::string& key, std::optional<PreferenceValue> value) {
    if (!pending_) {
        throw std::logic_error("preference write without StartEditing");
    }
    CheckPreferenceText(key, "key");
    if (value) {
        if (const auto* text = std::get_if<std::string>(&*value)) {
            CheckPreferenceText(*text, "value of '" + key + "'");
        }
    }
    (*pending_)[key] = std::move(value);
}

void PreferenceFile::SetString(const std::string& key, const std::string& value) {
    Stage(key, PreferenceValue(value));
}

void PreferenceFile::SetBool(const std::string& key, bool value) {
    Stage(key, PreferenceValue(value));
}

void PreferenceFile::SetInt(const std::string& key, std::int32_t value) {
    Stage(key, PreferenceValue(value));
}

void PreferenceFile::Remove(const std::string& key) {
    Stage(key, std::nullopt);
}

PreferenceFile::Base PreferenceFile::ReadBaseForWrite(const std::filesystem::path& target) {
    // Unlike a poll, a write cannot wait for a corrupt file to settle: it is kept aside
    // before the new file takes its place.
    std::optional<std::string> bytes = ReadPreferenceFileBytes(path_);
    Base base{values_, {}};
    if (bytes == known_) {
        return base;
    }
    if (!bytes) {
        base.values.clear();
    } else {
        try {
            base.values = ParsePreferenceXml(*bytes);
        } catch (const PreferenceFormatError& e) {
            const std::filesystem::path aside = MoveAside(target);
            known_ = std::nullopt;
            reportedCorrupt_.reset();
            Warn("preference file " + path_.string() + " was corrupt (" + e.what() +
                 "); moved it to " + aside.string() + " and wrote the wallpaper's values");
            return base;
        }
    }
    base.moved = ChangedKeys(values_, base.values);
    return base;
}

void PreferenceFile::FinishEditing() {
    if (!pending_) {
        return;
    }
    if (batchDepth_ > 0) {
        for (const auto& [key, value] : *pending_) {
            deferred_[key] = value;
        }
        ApplyPreferenceEdit(values_, std::move(*pending_));
        pending_.reset();
        return;
    }
    Commit();
}

void PreferenceFile::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0 || deferred_.empty()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (batchRetryAt_ && now < *batchRetryAt_) {
        return;
    }
    try {
        Commit();
    } catch (const std::runtime_error&) {
        batchRetryAt_ = now + options_.batchRetryDelay;
        throw;
    }
}

// Writes the deferred edits and the staged one on top, as one read-merge-write under the
// lock. On failure nothing changes, so a later write retries everything.
void PreferenceFile::Commit() {
    PreferenceEdit edit = deferred_;
    if (pending_) {
        for (const auto& [key, value] : *pending_) {
            edit[key] = value;
        }
    }
    const std::filesystem::path target = WriteTarget(path_);
    MakeFolderIfAsked();
    const WriteLock lock(path_, target, options_.lockTimeout);
    Base base = ReadBaseForWrite(target);
    for (const auto& [key, value] : edit) {
        base.moved.erase(key); // the edit decides these keys
    }
    ApplyPreferenceEdit(base.values, std::move(edit));
    known_ = Write(base.values, target);
    values_ = std::move(base.values);
    unreported_.merge(base.moved);
    pending_.reset();
    deferred_.clear();
    batchRetryAt_.reset();
    reportedCorrupt_.reset();
}

void PreferenceFile::DeleteAll() {
    const std::filesystem::path target = WriteTarget(path_);
    MakeFolderIfAsked();
    const WriteLock lock(path_, target, options_.lockTimeout);
    ReadBaseForWrite(target); // only to keep a corrupt file aside
    known_ = Write({}, target);
    values_.clear();
    pending_.reset();
    deferred_.clear();
    unreported_.clear();
    batchRetryAt_.reset();
    reportedCorrupt_.reset();
}

PreferenceMap PreferenceFile::Snapshot() {
    return values_;
}

std::vector<std::string> PreferenceFile::PollExternalChanges() {
    std::optional<std::string> bytes;
    try {
        bytes = ReadPreferenceFileBytes(path_);
        reportedError_.clear();
    } catch (const std::runtime_error& e) {
        if (reportedError_ != e.what()) {
            reportedError_ = e.what();
            Warn(std::string(e.what()) + "; keeping the current values");
        }
        bytes = known_;
    }
    if (bytes != known_ && !(bytes && bytes == reportedCorrupt_)) {
        try {
            PreferenceMap next = bytes ? ParsePreferenceXml(*bytes) : PreferenceMap{};
            unreported_.merge(ChangedKeys(values_, next));
            values_ = std::move(next);
            known_ = std::move(bytes);
            reportedCorrupt_.reset();
        } catch (const PreferenceFormatError& e) {
            Warn("preference file " + path_.string() + " does not parse (" + e.what() +
                 "); keeping the current values until it changes again");
            reportedCorrupt_ = std::move(bytes);
        }
    }
    std::vector<std::string> changed(unreported_.begin(), unreported_.end());
    unreported_.clear();
    return changed;
}

std::string PreferenceFile::Write(const PreferenceMap& values,
                                  const std::filesystem::path& target) {
    std::string bytes = WritePreferenceXml(values);
    if (bytes.size() > kMaxPreferenceFileBytes) {
        throw std::runtime_error(
            "cannot write preference file " + path_.string() + ": it would hold " +
            std::to_string(bytes.size()) + " bytes, more than the limit of " +
            std::to_string(kMaxPreferenceFileBytes / (1024 * 1024)) + " MiB; nothing was written");
    }
    CheckWritable(path_, target);
    RemoveStaleTemporaries(target);
    const std::filesystem::path temp = target.string() + ".tmp-" + std::to_string(::getpid());
    const char* step = "";
    if (const int err = WriteAndRename(bytes, temp, target, true, &step); err != 0) {
        ThrowIo(path_, step, temp, err);
    }
    // The new file is in place; only its survival of a power cut is in doubt.
    KeepLastGood(bytes, target);
    const std::filesystem::path dir = DirectoryOf(target);
    if (const int err = SyncDirectory(dir); err != 0) {
        Warn("preference file " + path_.string() + " written, but syncing " + dir.string() +
             " failed: " + ErrnoText(err));
    }
    return bytes;
}

// The copy is not synced on its own: it only stands in when the file itself is lost, and
// the directory sync that follows covers its name.
void PreferenceFile::KeepLastGood(const std::string& bytes, const std::filesystem::path& target) {
    const std::filesystem::path copy = target.string() + kLastGoodSuffix;
    const std::filesystem::path temp = copy.string() + ".tmp-" + std::to_string(::getpid());
    const char* step = "";
    if (const int err = WriteAndRename(bytes, temp, copy, false, &step); err != 0) {
        if (!reportedLastGoodError_) {
            reportedLastGoodError_ = true;
            Warn("preference file " + path_.string() + " written, but its last good copy " +
                 copy.string() + " was not: cannot " + step + " it: " + ErrnoText(err));
        }
        return;
    }
    reportedLastGoodError_ = false;
}

std::filesystem::path PreferenceFile::MoveAside(const std::filesystem::path& target) {
    const auto now = options_.now ? options_.now() : std::chrono::system_clock::now();
    const std::string stem = target.string() + ".corrupt-" + Timestamp(now);
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path aside = n == 0 ? stem : stem + "-" + std::to_string(n);
        // Never replaces an earlier copy: renameat2 refuses, and link does where the file
        // system lacks renameat2.
        int rc = RenameNoReplace(target.c_str(), aside.c_str());
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            rc = ::link(target.c_str(), aside.c_str());
            if (rc == 0 && ::unlink(target.c_str()) != 0) {
                ThrowIo(path_, "move aside", aside, errno);
            }
        }
        if (rc == 0) {
            SyncDirectory(DirectoryOf(target));
            return aside;
        }
        if (errno != EEXIST) {
            ThrowIo(path_, "move aside", aside, errno);
        }
    }
    throw std::runtime_error("cannot move aside preference file " + path_.string() +
                             ": every name " + stem + "-N is taken");
}

void PreferenceFile::Warn(const std::string& message) const {
    if (options_.onWarning) {
        options_.onWarning(message);
    } else {
        std::cerr << "warning: " << message << '\n';
    }
}

} // namespace wp
