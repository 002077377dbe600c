/*
 * Starts a child process with its output on a pipe, collects that output until the pipe closes,
 * then waits for the exit code. A failure to create the pipe or to spawn returns the untouched
 * result, whose code is -1.
 */
#include "desktop/cli/ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace wp {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxProgramOutput = 16 * 1024;

} // namespace

ProgramResult RunProgram(const fs::path& program, const std::vector<std::string>& args,
                         bool withErrors) {
    ProgramResult result;
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copies that dup2 makes on its
    // standard streams do not inherit the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> argStore{program.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // argv points into the strings of argStore, so argStore must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent must give up its write end too, or the read loop below would never see the end of
    // the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Reading goes on after the limit and drops the rest: a child facing a full pipe would
        // block, and waitpid with it.
        if (result.output.size() < kMaxProgramOutput)
            result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status, so code stays -1.
    if (WIFEXITED(status))
        result.code = WEXITSTATUS(status);
    return result;
}

} // namespace wp
