#include "desktop/commands/VideoEncoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wp {

namespace {

std::string FormatRate(double fps) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", fps);
    return buf;
}

std::string StatusText(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

std::vector<std::string> VideoEncoder::Arguments(const std::filesystem::path& path, int widthPx,
                                                 int heightPx, double framesPerSecond,
                                                 const std::string& program) {
    std::vector<std::string> args = {
        program,     "-hide_banner",
        "-loglevel", "error",
        "-nostdin",  "-y",
        "-f",        "rawvideo",
        "-pix_fmt",  "rgba",
        "-s",        std::to_string(widthPx) + "x" + std::to_string(heightPx),
        "-r",        FormatRate(framesPerSecond),
        "-i",        "-"};
    // yuv420p halves the chroma in both directions, so H.264 needs even sizes: an odd edge
    // gets one repeated row or column rather than failing.
    if (widthPx % 2 != 0 || heightPx % 2 != 0) {
        args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-an"});
    // The index goes in front, so a player or browser starts before the whole file is read.
    args.insert(args.end(), {"-movflags", "+faststart"});
    // The "file:" protocol keeps a name such as "-x.mp4" or "http://..." a plain file name.
    args.push_back("file:" + std::filesystem::absolute(path).string());
    return args;
}

VideoEncoder::VideoEncoder(const std::filesystem::path& path, int widthPx, int heightPx,
                           double framesPerSecond, std::string program)
    : program_(std::move(program)),
      frameBytes_(static_cast<std::size_t>(widthPx) * static_cast<std::size_t>(heightPx) * 4) {
    if (widthPx <= 0 || heightPx <= 0 || !(framesPerSecond > 0))
        throw std::runtime_error("video: bad size or frame rate");
    const std::vector<std::string> args =
        Arguments(path, widthPx, heightPx, framesPerSecond, program_);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("video: cannot make a pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // A group of its own: Ctrl-C in the terminal reaches the render, which ends the video
    // itself, rather than cutting the encoder off mid-file.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error =
        ::posix_spawnp(&pid, program_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (error != 0) {
        ::close(fds[1]);
        if (error == ENOENT) {
            throw std::runtime_error(program_ + " was not found on PATH; it encodes " +
                                     path.string() +
                                     ". Install it (apt install ffmpeg), or write PNG frames "
                                     "with --out DIR/ instead");
        }
        throw std::runtime_error("cannot start " + program_ + ": " + std::strerror(error));
    }
    pid_ = pid;
    pipe_ = fds[1];
    // After the spawn, so that the encoder itself keeps the default disposition.
    previousSigpipe_ = std::signal(SIGPIPE, SIG_IGN);
}

VideoEncoder::~VideoEncoder() {
    if (pipe_ >= 0)
        ::close(pipe_);
    if (pid_ >= 0) {
        ::kill(pid_, SIGTERM);
        Wait();
    }
    std::signal(SIGPIPE, previousSigpipe_);
}

void VideoEncoder::Write(std::span<const std::uint8_t> rgba) {
    if (rgba.size() != frameBytes_)
        throw std::runtime_error("video: frame of " + std::to_string(rgba.size()) +
                                 " bytes, expected " + std::to_string(frameBytes_));
    if (finished_ || pipe_ < 0)
        throw std::runtime_error("video: the encoder has finished");
    const std::uint8_t* p = rgba.data();
    std::size_t left = rgba.size();
    while (left > 0) {
        // SIGPIPE is ignored while the encoder runs: a stopped encoder shows up as EPIPE.
        const ssize_t n = ::write(pipe_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(pipe_);
            pipe_ = -1;
            finished_ = true;
            const int status = Wait();
            throw std::runtime_error(program_ + " stopped before the last frame (" +
                                     (err == EPIPE ? StatusText(status) : std::strerror(err)) +
                                     ")");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void VideoEncoder::Finish() {
    if (finished_)
        return;
    finished_ = true;
    ::close(pipe_);
    pipe_ = -1;
    const int status = Wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program_ + " failed to encode the video (" + StatusText(status) +
                                 ")");
}

int VideoEncoder::Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    pid_ = -1;
    return status;
}

} // namespace wp
