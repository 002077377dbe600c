#include "desktop/supervise/DesktopNotification.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace wp {

bool SendDesktopNotification(const std::string& summary, const std::string& body) {
    std::string appName = "--app-name=wallpaper";
    std::string program = "notify-send";
    std::string endOfOptions = "--"; // a summary or body may start with a dash
    std::string summaryArg = summary;
    std::string bodyArg = body;
    std::vector<char*> argv = {program.data(),    appName.data(), endOfOptions.data(),
                               summaryArg.data(), bodyArg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Reaped on the side: without a notification daemon notify-send may take its time.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool SendDesktopNotificationOnce(const std::filesystem::path& markerDir, const std::string& key,
                                 const std::string& summary, const std::string& body) {
    const std::filesystem::path marker = markerDir / (key + ".noticed");
    // O_EXCL: of two wallpapers starting at once (the autostart entry and the unit), one says it.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    if (SendDesktopNotification(summary, body))
        return true;
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
    return false;
}

} // namespace wp
