#include "prefs/PreferenceFile.h"

#include "prefs/PreferenceDirectory.h"
#include "prefs/PreferenceXml.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The file's bytes, or nullopt when it does not exist.
std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        ThrowIo(path, "open", path, errno);
    }
    std::string bytes;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            ::close(fd);
            ThrowIo(path, "read", path, err);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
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
        bytes = ReadBytes(path_);
    } catch (const std::runtime_error& e) {
        // Left in place: a later write retries the read and fails loudly rather than
        // overwrite what it could not read.
        Warn(std::string(e.what()) + "; starting with defaults");
        reportedError_ = e.what();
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
        try {
            where = "moved it to " + MoveAside().string();
        } catch (const std::runtime_error& moveError) {
            where = std::string("left it in place: ") + moveError.what();
            reportedCorrupt_ = std::move(bytes);
        }
        Warn("preference file " + path_.string() + " is corrupt (" + e.what() + "); " + where +
             "; starting with defaults");
    }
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

PreferenceFile::Base PreferenceFile::ReadBaseForWrite() {
    // Unlike a poll, a write cannot wait for a corrupt file to settle: it is kept aside
    // before the new file takes its place.
    std::optional<std::string> bytes = ReadBytes(path_);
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
            const std::filesystem::path aside = MoveAside();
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
    Base base = ReadBaseForWrite();
    for (const auto& [key, value] : *pending_) {
        base.moved.erase(key); // the edit decides these keys
    }
    ApplyPreferenceEdit(base.values, *pending_);
    known_ = Write(base.values);
    values_ = std::move(base.values);
    unreported_.merge(base.moved);
    pending_.reset();
    reportedCorrupt_.reset();
}

void PreferenceFile::DeleteAll() {
    ReadBaseForWrite(); // only to keep a corrupt file aside
    known_ = Write({});
    values_.clear();
    pending_.reset();
    unreported_.clear();
    reportedCorrupt_.reset();
}

PreferenceMap PreferenceFile::Snapshot() {
    return values_;
}

std::vector<std::string> PreferenceFile::PollExternalChanges() {
    std::optional<std::string> bytes;
    try {
        bytes = ReadBytes(path_);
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

std::string PreferenceFile::Write(const PreferenceMap& values) {
    std::string bytes = WritePreferenceXml(values);
    const std::filesystem::path dir = DirectoryOf(path_);
    CreatePrivateDirectories(dir);

    const std::filesystem::path temp = path_.string() + ".tmp-" + std::to_string(::getpid());
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = ::open(temp.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) {
        // Left by an earlier process that had our pid and died mid-write.
        fd = ::open(temp.c_str(), kFlags, 0600);
    }
    if (fd < 0) {
        ThrowIo(path_, "create the temporary file for", temp, errno);
    }
    const auto fail = [&](const char* step, int err, bool open) {
        if (open) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        ThrowIo(path_, step, temp, err);
    };
    // The umask may have narrowed the mode; preferences are private either way.
    if (::fchmod(fd, 0600) != 0) {
        fail("set the mode of", errno, true);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno, true);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        fail("flush", errno, true);
    }
    if (::close(fd) != 0) {
        fail("close", errno, false);
    }
    if (::rename(temp.c_str(), path_.c_str()) != 0) {
        fail("replace", errno, false);
    }
    // The new file is in place; only its survival of a power cut is in doubt.
    if (const int err = SyncDirectory(dir); err != 0) {
        Warn("preference file " + path_.string() + " written, but syncing " + dir.string() +
             " failed: " + ErrnoText(err));
    }
    return bytes;
}

std::filesystem::path PreferenceFile::MoveAside() {
    const auto now = options_.now ? options_.now() : std::chrono::system_clock::now();
    const std::string stem = path_.string() + ".corrupt-" + Timestamp(now);
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path aside = n == 0 ? stem : stem + "-" + std::to_string(n);
        // Never replaces an earlier copy: renameat2 refuses, and link does where the file
        // system lacks renameat2.
        int rc = ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            rc = ::link(path_.c_str(), aside.c_str());
            if (rc == 0 && ::unlink(path_.c_str()) != 0) {
                ThrowIo(path_, "move aside", aside, errno);
            }
        }
        if (rc == 0) {
            SyncDirectory(DirectoryOf(path_));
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
