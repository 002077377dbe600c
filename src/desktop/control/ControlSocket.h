// The server side of the control socket: one listening UNIX socket, owned while its lock
// file is held, that answers one request line per connection. Everything is non-blocking
// and polled from the wallpaper's own loop, so no client can stall a frame: requests are
// bounded in size and time, and only this user's processes (SO_PEERCRED) get an answer.
// POSIX and the standard library only.
#pragma once

#include "desktop/control/ControlPaths.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pollfd;

namespace wp {

// An endpoint's lock file, held (flock) while its owner runs; the kernel lets go when the
// owner dies, so a lock never outlives its wallpaper.
class ControlLock {
public:
    // Null when a live process holds it. Throws std::runtime_error when it cannot be opened.
    static std::unique_ptr<ControlLock> Take(const std::filesystem::path& path);
    ~ControlLock();
    ControlLock(const ControlLock&) = delete;
    ControlLock& operator=(const ControlLock&) = delete;

private:
    explicit ControlLock(int fd) : fd_(fd) {}
    int fd_;
};

class ControlSocket {
public:
    using Clock = std::chrono::steady_clock;
    // Answers one request (its line, without the newline) with one reply line.
    using Handler = std::function<std::string(std::string_view request)>;
    using WarningSink = std::function<void(const std::string&)>;

    static constexpr std::size_t kMaxRequestBytes = 128;
    static constexpr std::size_t kMaxClients = 16;

    struct Options {
        WarningSink onWarning; // refused peers, bad requests; empty: stderr
        // Whether a peer's uid may talk to the wallpaper; empty: only this process's uid.
        std::function<bool(uid_t)> allowPeer;
        // A client that has not sent its request line within this time is dropped.
        std::chrono::milliseconds clientTimeout{2000};
    };

    // Creates the endpoint's directory if needed (see PrepareControlDirectory), takes its
    // lock, removes a socket file left by a dead owner, and listens. Returns null when a
    // live process holds the lock: the wallpaper runs already. Throws std::runtime_error
    // for every other failure, with the path and the reason.
    static std::unique_ptr<ControlSocket> Listen(const ControlEndpoint& endpoint, Options options);
    // Closes every connection and removes the socket file, the lock last.
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    const ControlEndpoint& endpoint() const { return endpoint_; }

    // Accepts waiting connections, reads what arrived and answers each complete request
    // through handler. Never blocks.
    void Poll(const Handler& handler);

    // For a loop that sleeps: the descriptors that become readable when Poll has work,
    // and the time the oldest waiting client must be dropped at (nullopt: none waits).
    void AppendPollFds(std::vector<pollfd>& fds) const;
    std::optional<Clock::time_point> NextDeadline() const;
    std::size_t clientCount() const { return clients_.size(); }

private:
    struct Client {
        int fd = -1;
        std::string request;
        Clock::time_point deadline;
    };

    ControlSocket(ControlEndpoint endpoint, Options options, int lockFd);
    void Accept();
    // True when the client is done (answered or dropped) and must be closed.
    bool Read(Client& client, const Handler& handler);
    void Answer(Client& client, const std::string& reply);
    void Warn(const std::string& message) const;

    ControlEndpoint endpoint_;
    Options options_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    std::vector<Client> clients_;
    std::size_t refusedPeers_ = 0;
};

} // namespace wp
