#include "desktop/cli/FileChecks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace wp {

namespace {

namespace fs = std::filesystem;

fs::path DirectoryOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string MissingDirectory(const fs::path& file) {
    const fs::path dir = DirectoryOf(file);
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return file.string() + ": the directory " + dir.string() + " does not exist";
    if (!fs::is_directory(dir, ec))
        return file.string() + ": " + dir.string() + " is not a directory";
    return {};
}

[[noreturn]] void Unwritable(const fs::path& path, int error) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
}

} // namespace

std::string DirectoryGivenForFile(const std::string& path) {
    return IsDirectory(path) ? path + " is a directory, not a file" : std::string();
}

std::string FileOutsideExistingDirectory(const std::string& path) {
    if (std::string directory = DirectoryGivenForFile(path); !directory.empty())
        return directory;
    return MissingDirectory(path);
}

std::string MissingParentDirectory(const std::string& path) {
    std::string named = path;
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    return MissingDirectory(named);
}

void CheckFileWritable(const fs::path& file) {
    if (std::string problem = FileOutsideExistingDirectory(file.string()); !problem.empty())
        throw std::runtime_error(problem);
    // A new file is made and removed again: that is what permissions, a read-only file
    // system or a name the file system refuses would stop.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(file.c_str());
        return;
    }
    if (errno != EEXIST)
        Unwritable(file, errno);
    // An existing file is opened for writing without truncating it. O_NONBLOCK keeps a FIFO
    // from hanging; one nobody reads yet may well be read by the time the output comes.
    const int existing = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (existing < 0) {
        if (errno == ENXIO)
            return;
        Unwritable(file, errno);
    }
    ::close(existing);
}

void CheckDirectoryWritable(const fs::path& dir) {
    if (!IsDirectory(dir))
        throw std::runtime_error(dir.string() + " is not a directory");
    std::string probe = (dir / ".wallpaper-write-check-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        Unwritable(dir, errno);
    ::close(fd);
    ::unlink(probe.c_str());
}

} // namespace wp
