/*
 * Serves the control socket from the wallpaper's own loop, without a thread. Listen takes the lock
 * first and only then lets the constructor replace the socket file, so holding the lock is what
 * gives the right to remove and bind that path. After that, Poll accepts peers that pass the uid
 * check, reads each client until its line is whole, hands the line to the handler, sends the reply
 * and closes. A client lives in clients_ from Accept until Read reports it done or its deadline
 * passes. The destructor undoes the setup and gives up the lock last.
 */
#include "desktop/control/ControlSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace wp {

namespace {

// Refusals past this many are counted but not logged, so another user cannot flood the log.
constexpr std::size_t kLoggedRefusals = 10;

// Reads errno for the reason, so callers must come here before another call changes it, or restore
// it first.
[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what) {
    throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

// Accepts 0x20 to 0x7e. Bytes from 0x80 fail whether char is signed (negative, so below 0x20) or
// not, and an empty text passes.
bool PrintableLine(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Closes a connection whose reply went out. What the client sent and nobody read is read
// first (a bounded amount): closing on unread data resets the connection, and the client
// would lose the reply it has not yet read.
void CloseAfterReply(int fd) {
    char buffer[4096];
    // At most 64 KiB is drained, 16 full buffers, so a peer that keeps sending cannot hold the
    // loop here. End of stream, nothing waiting and an error all end it.
    for (std::size_t drained = 0; drained < 64 * 1024;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            break;
        drained += static_cast<std::size_t>(got);
    }
    ::close(fd);
}

} // namespace

// The folder must exist already, as nothing here creates it. The lock file stays on disk after
// release: were it deleted, two processes could each lock a different file under the same name.
std::unique_ptr<ControlLock> ControlLock::Take(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symlink at this name. O_CLOEXEC matters for the lock itself: a program
    // started from here would otherwise inherit the descriptor and keep the lock held after this
    // process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        Fail(path, "cannot open the lock file");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, so the reason is kept for the test and for Fail.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return nullptr;
        errno = error;
        Fail(path, "cannot lock");
    }
    return std::unique_ptr<ControlLock>(new ControlLock(fd));
}

// flock belongs to the open file, so closing its only descriptor releases the lock.
ControlLock::~ControlLock() {
    ::close(fd_);
}

std::unique_ptr<ControlSocket> ControlSocket::Listen(const ControlEndpoint& endpoint,
                                                     Options options) {
    // Must come first: the lock file lives in the same folder and cannot be opened before it
    // exists.
    PrepareControlDirectory(endpoint.socket.parent_path());
    const int lockFd =
        ::open(endpoint.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        Fail(endpoint.lock, "cannot open the lock file");
    // Excludes a ControlLock on the same path too, even in this process, because each of them
    // opens the file for itself.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd);
        if (error == EWOULDBLOCK)
            return nullptr;
        errno = error;
        Fail(endpoint.lock, "cannot lock");
    }
    // The constructor owns the lock from here on, and the destructor releases it.
    return std::unique_ptr<ControlSocket>(new ControlSocket(endpoint, std::move(options), lockFd));
}

ControlSocket::ControlSocket(ControlEndpoint endpoint, Options options, int lockFd)
    : endpoint_(std::move(endpoint)), options_(std::move(options)), lockFd_(lockFd) {
    // A constructor that throws gets no destructor call, so both descriptors are closed by hand
    // here, with errno kept for the message.
    const auto fail = [this](const std::string& what) {
        const int error = errno;
        if (listenFd_ >= 0)
            ::close(listenFd_);
        ::close(lockFd_);
        errno = error;
        Fail(endpoint_.socket, what);
    };
    // Whoever held the lock before is gone; its socket file is stale.
    if (::unlink(endpoint_.socket.c_str()) != 0 && errno != ENOENT)
        fail("cannot remove the stale socket");
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        fail("cannot create a socket");
    // Zeroed, and strncpy below leaves the last byte alone, so the path stays terminated.
    // MakeControlEndpoint has already refused paths that do not fit.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, endpoint_.socket.c_str(), sizeof address.sun_path - 1);
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail("cannot bind");
    // The directory is already private; the socket is too, in case someone widens it.
    struct stat info {};
    if (::chmod(endpoint_.socket.c_str(), 0600) != 0 ||
        ::stat(endpoint_.socket.c_str(), &info) != 0)
        fail("cannot make the socket private");
    // Device and inode identify the file bound here; the destructor compares them before it
    // unlinks.
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
    if (::listen(listenFd_, static_cast<int>(kMaxClients)) != 0)
        fail("cannot listen");
    // Accept never lets the list grow past this, so adding a client does not reallocate.
    clients_.reserve(kMaxClients);
}

ControlSocket::~ControlSocket() {
    for (const Client& client : clients_)
        ::close(client.fd);
    ::close(listenFd_);
    // Only our own socket file: never one that someone put in its place.
    struct stat info {};
    // Done while the lock is still held. Released earlier, a new owner could bind its own socket
    // between this check and the unlink.
    if (::lstat(endpoint_.socket.c_str(), &info) == 0 && info.st_dev == socketDevice_ &&
        info.st_ino == socketInode_)
        ::unlink(endpoint_.socket.c_str());
    ::close(lockFd_);
}

void ControlSocket::Poll(const Handler& handler) {
    Accept();
    const Clock::time_point now = Clock::now();
    std::erase_if(clients_, [&](Client& client) {
        // Reading comes before the deadline test, so a request that has arrived by now is answered
        // even when its time is up.
        bool done = Read(client, handler);
        if (!done && now >= client.deadline) {
            Warn("control socket: dropped a client that sent no request within " +
                 std::to_string(options_.clientTimeout.count()) + " ms");
            done = true;
        }
        if (done)
            CloseAfterReply(client.fd);
        return done;
    });
}

void ControlSocket::Accept() {
    // Bounded, so a peer that connects without end cannot hold the frame.
    for (std::size_t accepted = 0; accepted < 2 * kMaxClients; ++accepted) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: nobody else waits; other errors: the next poll tries again
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
        // A peer whose credentials cannot be read is refused before allowPeer is asked.
        const bool allowed =
            known && (options_.allowPeer ? options_.allowPeer(peer.uid) : peer.uid == ::geteuid());
        if (!allowed) {
            if (++refusedPeers_ <= kLoggedRefusals)
                Warn("control socket: refused a connection from uid " +
                     (known ? std::to_string(peer.uid) : std::string("unknown")) + " (pid " +
                     (known ? std::to_string(peer.pid) : std::string("unknown")) + "): only uid " +
                     std::to_string(::geteuid()) + " may control this wallpaper");
            // sizeof counts the terminating null, so the send leaves it out.
            static constexpr char kDenied[] = "error permission denied\n";
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, kDenied, sizeof kDenied - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            CloseAfterReply(fd);
            continue;
        }
        if (clients_.size() >= kMaxClients) {
            static constexpr char kBusy[] = "error busy: too many connections, try again\n";
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            CloseAfterReply(fd);
            continue;
        }
        // The deadline is set once and later bytes do not extend it, so a client that sends its
        // line drop by drop is still cut off.
        clients_.push_back({fd, {}, Clock::now() + options_.clientTimeout});
    }
}

bool ControlSocket::Read(Client& client, const Handler& handler) {
    char buffer[kMaxRequestBytes];
    for (;;) {
        const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Nothing more to read, or an interrupted call, keeps the client for the next poll with
        // what it has sent so far. Other errors end it without a reply.
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        // A client may close its sending side instead of ending the line; what it sent until then
        // is taken as the request.
        const bool ended = got == 0;
        client.request.append(buffer, static_cast<std::size_t>(got));
        const std::size_t newline = client.request.find('\n');
        if (newline == std::string::npos && !ended) {
            // Tested after each read of at most 128 bytes, so the stored text never passes 256.
            if (client.request.size() > kMaxRequestBytes) {
                Answer(client,
                       "error request longer than " + std::to_string(kMaxRequestBytes) + " bytes");
                return true;
            }
            continue;
        }
        // Only the first line counts and the rest is dropped: "ab\r\ncd" is cut to "ab\r", then to
        // "ab" below.
        if (newline != std::string::npos)
            client.request.resize(newline);
        else if (client.request.empty())
            return true; // closed without asking anything
        if (!client.request.empty() && client.request.back() == '\r')
            client.request.pop_back();
        // The limit is tested again because a newline can arrive in the same read that passes it.
        // An empty line is valid here and reaches the handler as an empty request.
        if (client.request.size() > kMaxRequestBytes || !PrintableLine(client.request)) {
            Answer(client, "error bad request: one line of printable ASCII, at most " +
                               std::to_string(kMaxRequestBytes) + " bytes");
            return true;
        }
        Answer(client, handler(client.request));
        return true;
    }
}

// The newline added here ends the reply. MSG_NOSIGNAL keeps a client that has already gone from
// raising SIGPIPE, which by default would end the wallpaper.
void ControlSocket::Answer(Client& client, const std::string& reply) {
    const std::string line = reply + "\n";
    // The reply fits the socket's buffer; a client that does not read it loses it, and the
    // wallpaper never waits for one.
    [[maybe_unused]] const ssize_t sent =
        ::send(client.fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Poll may close these descriptors, so a list made before it is stale afterwards, and an IdleWaker
// armed with them must be disarmed before Poll runs.
void ControlSocket::AppendPollFds(std::vector<pollfd>& fds) const {
    fds.push_back({listenFd_, POLLIN, 0});
    for (const Client& client : clients_)
        fds.push_back({client.fd, POLLIN, 0});
}

std::optional<ControlSocket::Clock::time_point> ControlSocket::NextDeadline() const {
    std::optional<Clock::time_point> next;
    for (const Client& client : clients_)
        next = next ? std::min(*next, client.deadline) : client.deadline;
    return next;
}

void ControlSocket::Warn(const std::string& message) const {
    if (options_.onWarning)
        options_.onWarning(message);
    else
        std::cerr << message << '\n';
}

} // namespace wp
