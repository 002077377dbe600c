/*
 * Works out where the main preference file lives, derives a sibling file name for each monitor,
 * and can start such a file off as a copy of the main one. The two path functions only compute
 * names; just the seeding opens or creates preference files, on the pair of paths it is given. It
 * publishes through a hard link, so target is either absent or complete.
 */
#include "prefs/PreferencePath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace wp {

namespace {

std::filesystem::path HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    // The result points into storage a later lookup may overwrite, so the directory is copied into
    // a path on return.
    const passwd* account = ::getpwuid(::getuid());
    if (account != nullptr && account->pw_dir != nullptr && *account->pw_dir != '\0') {
        return account->pw_dir;
    }
    throw std::runtime_error("cannot find the preference file: HOME is not set and the "
                             "account has no home directory");
}

} // namespace

std::filesystem::path DefaultPreferencePath() {
    const std::filesystem::path leaf = std::filesystem::path("livewallpaper") / "preferences.xml";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Null is tested before a path is built from it; an empty value is not absolute and falls
    // through to the home directory.
    if (config != nullptr && std::filesystem::path(config).is_absolute()) {
        return std::filesystem::path(config) / leaf;
    }
    return HomeDirectory() / ".config" / leaf;
}

std::filesystem::path MonitorPreferencePath(const std::filesystem::path& main,
                                            std::string_view output) {
    std::string name;
    for (const char c : output) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    // The name becomes one part of the file name: "a/b" gives "preferences.a_b.xml", an empty one
    // "preferences._.xml".
    if (name.empty() || name == "." || name == "..")
        name = "_";
    std::filesystem::path path = main;
    path.replace_filename(main.stem().string() + "." + name + main.extension().string());
    return path;
}

bool SeedPreferenceFile(const std::filesystem::path& main, const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::exists(target, ec) || !std::filesystem::exists(main, ec))
        return false;
    std::ifstream in(main, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        throw std::runtime_error("cannot read " + main.string() + ": " + std::strerror(errno));
    // Aside sits in target's folder because link() cannot cross file systems; the process id keeps
    // concurrent starts apart.
    std::filesystem::path aside = target;
    aside.replace_filename("." + target.filename().string() + ".seed-" +
                           std::to_string(::getpid()));
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    // write() may take fewer bytes than asked, so the loop resumes at done.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, since close() and unlink() may change errno.
            const int error = errno;
            ::close(fd);
            ::unlink(aside.c_str());
            throw std::runtime_error("cannot write " + target.string() + ": " +
                                     std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    // Synced before linking, so the final name never precedes its bytes.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // link() never replaces: a target made meanwhile (another start) stays as it is.
    const bool linked = synced && ::link(aside.c_str(), target.c_str()) == 0;
    const int error = errno;
    ::unlink(aside.c_str());
    // EEXIST means another start won, which returns false instead of throwing.
    if (!linked && error != EEXIST)
        throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(error));
    return linked;
}

} // namespace wp
