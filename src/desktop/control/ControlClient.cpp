/*
 * Carries out one request and reply over a UNIX stream socket, with a single deadline for
 * connecting and reading. SendControlRequest connects, asks the kernel which user owns the other
 * end, sends the request and collects bytes until the peer closes; the prefix of the first line
 * then decides the status. Failures come back as a ControlReply too, so the caller branches on the
 * status. A refused connection goes to NobodyListens, which uses the endpoint's lock file to
 * decide whether the socket may be removed.
 */
#include "desktop/control/ControlClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace wp {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it when it leaves scope; copying is deleted because two owners
// would close the same number twice. A negative value, as a failed open or socket call returns, is
// kept but not closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

ControlReply Reply(ControlReply::Status status, std::string text) {
    return {status, std::move(text)};
}

// No listener: a wallpaper that died left its socket, or one is still starting. Only the
// lock tells them apart, since its owner holds it from before the socket exists.
ControlReply NobodyListens(const ControlEndpoint& endpoint) {
    const Fd lock(::open(endpoint.lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    // A refused lock means a live owner, whose socket has to stay. Once taken, the lock is held
    // until this function returns, so the unlink below happens while no other process can hold it.
    if (lock.get() >= 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return Reply(ControlReply::Status::Failed, "the wallpaper at " + endpoint.socket.string() +
                                                       " is starting or stopping; try again");
    ::unlink(endpoint.socket.c_str());
    return Reply(ControlReply::Status::NotRunning,
                 "removed the socket of a wallpaper that is no longer running (" +
                     endpoint.socket.string() + ")");
}

} // namespace

ControlReply SendControlRequest(const ControlEndpoint& endpoint, std::string_view request,
                                std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Reply(ControlReply::Status::Failed,
                     std::string("cannot create a socket: ") + std::strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is left out of the copy, so the path stays
    // terminated.
    std::strncpy(address.sun_path, endpoint.socket.c_str(), sizeof address.sun_path - 1);
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0)
            break;
        // There is no socket file; the empty text tells the caller that nothing was cleaned up and
        // nothing needs reporting.
        if (errno == ENOENT)
            return Reply(ControlReply::Status::NotRunning, "");
        if (errno == ECONNREFUSED)
            return NobodyListens(endpoint);
        // A full backlog: the wallpaper is busy with other clients for a moment.
        if ((errno == EAGAIN || errno == EINTR) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        return Reply(ControlReply::Status::Failed,
                     endpoint.socket.string() + ": cannot connect: " + std::strerror(errno));
    }
    // Only a wallpaper of this user hears what we ask, and only it is believed.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid())
        return Reply(ControlReply::Status::Failed, endpoint.socket.string() + ": belongs to uid " +
                                                       std::to_string(peer.uid) +
                                                       ", not to you; nothing was sent");

    const std::string line = std::string(request) + "\n";
    // MSG_NOSIGNAL turns a peer that has already closed into an EPIPE error instead of a SIGPIPE
    // that would end this process.
    if (::send(socket.get(), line.data(), line.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(line.size()))
        return Reply(ControlReply::Status::Failed,
                     endpoint.socket.string() + ": cannot send: " + std::strerror(errno));

    std::string answer;
    for (;;) {
        // Worked out anew on each pass, so a peer that trickles bytes cannot stretch the wait past
        // the deadline. With no time left, poll is skipped and the 0 counts as a timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{socket.get(), POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return Reply(ControlReply::Status::Failed, "the wallpaper did not answer within " +
                                                           std::to_string(timeout.count()) + " ms");
        char buffer[4096];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got < 0)
            return Reply(ControlReply::Status::Failed,
                         std::string("cannot read the answer: ") + std::strerror(errno));
        // The peer's close ends the reply, not the newline.
        if (got == 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
        if (answer.size() > kMaxControlReplyBytes)
            return Reply(ControlReply::Status::Failed, "the answer is too long");
    }
    if (const std::size_t newline = answer.find('\n'); newline != std::string::npos)
        answer.resize(newline);
    // "ok done" gives the text "done", and a bare "ok" gives an empty one.
    if (answer.starts_with("ok"))
        return Reply(ControlReply::Status::Ok, answer.size() > 3 ? answer.substr(3) : "");
    if (answer.starts_with("error "))
        return Reply(ControlReply::Status::Error, answer.substr(6));
    return Reply(ControlReply::Status::Failed,
                 answer.empty() ? "the wallpaper closed the connection without an answer"
                                : "the wallpaper answered something unexpected");
}

} // namespace wp
