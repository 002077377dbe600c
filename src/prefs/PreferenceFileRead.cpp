/*
 * Reads a whole preference file into memory through one descriptor: open, check type and size with
 * fstat, then read to the end. A missing file yields nullopt, while every other failure goes
 * through Fail, which throws with the path and the reason. The size is checked before the loop and
 * again after each chunk, so growth during the read cannot pass the limit unnoticed.
 */
#include "prefs/PreferenceFileRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace wp {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("cannot read preference file " + path.string() + ": " + reason);
}

const char* FileTypeName(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Whole-number division: 4194304 / 1048576 gives "4 MiB". A limit that is not a multiple of 1 MiB
// would be shown rounded down.
std::string LimitText() {
    return std::to_string(kMaxPreferenceFileBytes / (1024 * 1024)) + " MiB";
}

// Owns an open descriptor, so each throw after the open still closes it. Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<std::string> ReadPreferenceFileBytes(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for ever.
    const int raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (raw < 0) {
        // Only ENOENT counts as "no file", which a symlink to a missing target also gives; a
        // permission error must throw, or the caller would take the file for absent.
        if (errno == ENOENT)
            return std::nullopt;
        Fail(path, std::strerror(errno));
    }
    const Descriptor fd(raw);
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        Fail(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        Fail(path, std::string("it is ") + FileTypeName(st.st_mode) + ", not a regular file");
    // The limit itself is allowed: 4194304 bytes pass, 4194305 fail. Checking here also bounds the
    // reserve below.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxPreferenceFileBytes)
        Fail(path, "it holds " + std::to_string(st.st_size) + " bytes, more than the limit of " +
                       LimitText());
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(path, std::strerror(errno));
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (bytes.size() > kMaxPreferenceFileBytes)
            Fail(path, "it holds more than the limit of " + LimitText());
    }
    return bytes;
}

} // namespace wp
