/*
 * Checks how a wallpaper process and its control client find each other and talk over a Unix
 * socket. Path tests cover the endpoint names and the choice of a private directory; the others
 * open a real socket in a temporary folder, connect to it and drive it by calling Poll. A request
 * passes the peer check and the format checks before the handler sees it, and the handler's text
 * becomes the client's reply. The fixture collects warnings, so tests can also check what was
 * reported about dropped or refused clients.
 */
#include "desktop/control/ControlClient.h"
#include "desktop/control/ControlPaths.h"
#include "desktop/control/ControlSocket.h"

#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>

namespace wp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ControlSocketTest : public ::testing::Test {
protected:
    // Only the path is set here; the directory does not exist until Listen makes it. The path is
    // built from dir_, so dir_ has to stay declared before controlDir_.
    ControlSocketTest() : controlDir_(dir_.path() / "control") {
        options_.onWarning = [this](const std::string& w) { warnings_.push_back(w); };
    }

    // Calls with the same output give the same paths, so tests rebuild the endpoint freely instead
    // of storing it.
    ControlEndpoint Endpoint(std::optional<std::string_view> output = std::nullopt) const {
        return MakeControlEndpoint(controlDir_, "x11-:7", output);
    }

    // Sends request from another thread while this one polls the socket, as the loop does.
    ControlReply Ask(ControlSocket& socket, const std::string& request,
                     const ControlSocket::Handler& handler) {
        // The client blocks until it has a reply or 3 seconds pass, so it cannot share the polling
        // thread. Capturing by reference is fine because the future is finished before Ask
        // returns.
        auto reply = std::async(std::launch::async,
                                [&] { return SendControlRequest(socket.endpoint(), request, 3s); });
        // Waiting up to 5 ms for the client doubles as the pause between polls. The loop ends even
        // if no answer is ever sent, because the client gives up by itself.
        while (reply.wait_for(5ms) != std::future_status::ready)
            socket.Poll(handler);
        return reply.get();
    }

    test::PreferenceTestDir dir_;
    fs::path controlDir_;
    ControlSocket::Options options_;
    std::vector<std::string> warnings_;
};

TEST_F(ControlSocketTest, DisplayNamesAndEndpoints) {
    struct Case {
        const char* wayland;
        const char* x11;
        const char* name;
    };
    // A Wayland name wins over an X11 one, and an empty name counts as unset. The X11 screen
    // suffix is dropped, so ":0" and ":0.0" share an endpoint. Slashes become underscores, which
    // keeps a name such as "../../etc/x" a single file name inside the control directory.
    const Case cases[] = {
        {nullptr, ":0", "x11-:0"},
        {nullptr, ":0.0", "x11-:0"},
        {nullptr, "localhost:10.1", "x11-localhost:10"},
        {"wayland-1", ":0", "wayland-wayland-1"},
        {"", ":1", "x11-:1"},
        {"../../etc/x", nullptr, "wayland-.._.._etc_x"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayEndpointName(c.wayland, c.x11), c.name);
    }
    const ControlEndpoint monitor =
        MakeControlEndpoint("/run/user/1/livewallpaper", "x11-:0", std::string_view("DP-1/x"));
    EXPECT_EQ(monitor.socket, "/run/user/1/livewallpaper/x11-:0@DP-1_x.sock");
    EXPECT_EQ(monitor.lock, "/run/user/1/livewallpaper/x11-:0@DP-1_x.lock");
    // A Unix socket address has room for only 108 bytes of path on Linux, so a 120-letter
    // directory must be refused rather than cut short.
    EXPECT_THROW(MakeControlEndpoint("/" + std::string(120, 'd'), "x11-:0"), std::runtime_error);
}

TEST_F(ControlSocketTest, WithoutARuntimeDirectoryTheControlDirectoryIsOneNoOtherUserCanTake) {
    // Without XDG_RUNTIME_DIR, a name in /tmp could be made first by another user, leaving
    // the wallpaper and its ctl unable to meet; the login manager's folder or the user's own
    // cache folder cannot.
    const fs::path runUser = dir_.path() / "run-user";
    fs::create_directories(runUser);
    ::chmod(runUser.c_str(), 0700);
    const fs::path shared = dir_.path() / "run-shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0755);
    const std::string home = (dir_.path() / "home").string();
    const std::string cache = (dir_.path() / "cache").string();
    struct Case {
        const char* name;
        ControlPlaces places;
        fs::path expected;
    };
    // The cases walk down the fallback order: an absolute runtime directory, the login manager's
    // folder if it is private, the cache folder, the home's cache, and last a name in /tmp that
    // carries the effective uid.
    const Case cases[] = {
        {"the runtime directory", {"/run/user/5", runUser, cache.c_str(), home.c_str()},
         "/run/user/5/livewallpaper"},
        {"a relative one is ignored", {"relative", runUser, cache.c_str(), home.c_str()},
         runUser / "livewallpaper"},
        {"no runtime directory: the login manager's folder",
         {nullptr, runUser, cache.c_str(), home.c_str()}, runUser / "livewallpaper"},
        {"one others may enter is not used", {nullptr, shared, cache.c_str(), home.c_str()},
         fs::path(cache) / "livewallpaper" / "runtime"},
        {"none: the cache folder", {"", dir_.path() / "none", cache.c_str(), home.c_str()},
         fs::path(cache) / "livewallpaper" / "runtime"},
        {"none and no cache folder: the home's", {nullptr, {}, nullptr, home.c_str()},
         fs::path(home) / ".cache" / "livewallpaper" / "runtime"},
        {"nothing at all", {nullptr, {}, nullptr, nullptr},
         "/tmp/livewallpaper-" + std::to_string(::geteuid())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ControlDirectory(c.places), c.expected);
    }
    // The cache folder's parents are made, the directory itself private.
    const fs::path made = ControlDirectory({nullptr, {}, cache.c_str(), nullptr});
    // Nothing has created the cache folder yet, so this call has several levels to make.
    PrepareControlDirectory(made);
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    // The mask removes the file type bits and keeps the permissions together with the setuid,
    // setgid and sticky bits, so a stray special bit would fail too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(ControlSocketTest, TheDirectoryAndSocketArePrivate) {
    auto socket = ControlSocket::Listen(Endpoint(), options_);
    ASSERT_NE(socket, nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(controlDir_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // lstat looks at the entry itself, so a symlink pointing to a socket would not pass the next
    // check.
    ASSERT_EQ(::lstat(Endpoint().socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    socket.reset();
    EXPECT_FALSE(fs::exists(Endpoint().socket)); // removed on the way out

    // A directory others may enter, or a symlink in its place, is refused.
    ::chmod(controlDir_.c_str(), 0755);
    EXPECT_THROW(ControlSocket::Listen(Endpoint(), options_), std::runtime_error);
    // The directory has to go first, since a symlink cannot be created over an existing entry.
    fs::remove_all(controlDir_);
    fs::create_directories(dir_.path() / "elsewhere");
    fs::create_directory_symlink(dir_.path() / "elsewhere", controlDir_);
    EXPECT_THROW(ControlSocket::Listen(Endpoint(), options_), std::runtime_error);
}

TEST_F(ControlSocketTest, OneOwnerPerEndpointAndAStaleSocketIsReplaced) {
    auto first = ControlSocket::Listen(Endpoint(), options_);
    ASSERT_NE(first, nullptr);
    // An endpoint already in use gives a null pointer, while an unacceptable directory throws, so
    // callers can tell the two apart.
    EXPECT_EQ(ControlSocket::Listen(Endpoint(), options_), nullptr);
    // Another monitor of the same display is another endpoint.
    EXPECT_NE(ControlSocket::Listen(Endpoint(std::string_view("HDMI-1")), options_), nullptr);
    // Gives up the lock and removes the socket file, which frees the path for the bind below.
    first.reset();

    // A socket file left by a wallpaper that died: nobody holds its lock.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Endpoint().socket.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file, and closing the descriptor does not remove it. That leaves
    // a path with no listener and no lock holder, as after a crash.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    const ControlReply none = SendControlRequest(Endpoint(), "status", 1s);
    EXPECT_EQ(none.status, ControlReply::Status::NotRunning);
    EXPECT_FALSE(fs::exists(Endpoint().socket)); // the client cleaned it up

    // The client has already removed the leftover file, so this listener starts on a free path.
    auto again = ControlSocket::Listen(Endpoint(), options_);
    ASSERT_NE(again, nullptr);
    const ControlReply reply =
        Ask(*again, "status", [](std::string_view) { return std::string("ok {}"); });
    EXPECT_EQ(reply.status, ControlReply::Status::Ok);
    // The leading "ok " selects the status and is stripped from the text.
    EXPECT_EQ(reply.text, "{}");
}

TEST_F(ControlSocketTest, RequestsAndRepliesRoundTrip) {
    auto socket = ControlSocket::Listen(Endpoint(), options_);
    ASSERT_NE(socket, nullptr);
    // Records what gets through to the handler, which separates a refusal by the socket from an
    // error the handler returned.
    std::vector<std::string> heard;
    const auto handler = [&](std::string_view request) {
        heard.emplace_back(request);
        return request == "pause" ? std::string("ok paused") : std::string("error no such");
    };
    struct Case {
        const char* request;
        ControlReply::Status status;
        const char* text;
    };
    const Case cases[] = {
        {"pause", ControlReply::Status::Ok, "paused"},
        {"jump", ControlReply::Status::Error, "no such"},
        {"bad\x01request", ControlReply::Status::Error,
         "bad request: one line of printable ASCII, at most 128 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const ControlReply reply = Ask(*socket, c.request, handler);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.text, c.text);
    }
    // The request with the control byte was answered without reaching the handler, so only two
    // entries are present.
    EXPECT_EQ(heard, (std::vector<std::string>{"pause", "jump"}));

    // At 4000 bytes this is far over the limit of 128, and it gets its own message instead of the
    // one about printable ASCII.
    const ControlReply tooLong = Ask(*socket, std::string(4000, 'x'), handler);
    EXPECT_EQ(tooLong.status, ControlReply::Status::Error);
    EXPECT_EQ(tooLong.text, "request longer than 128 bytes");
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ControlSocketTest, AClientThatSendsNothingIsDroppedAndNeverStallsThePoll) {
    ControlSocket::Options options = options_;
    options.clientTimeout = 50ms;
    auto socket = ControlSocket::Listen(Endpoint(), options);
    ASSERT_NE(socket, nullptr);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Endpoint().socket.c_str(), sizeof address.sun_path - 1);
    // The kernel queues the connection on the listening socket, so connect succeeds before any
    // Poll and needs no second thread.
    ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    socket->Poll([](std::string_view) { return std::string("ok"); });
    EXPECT_EQ(socket->clientCount(), 1u);
    // While a client is pending there is a deadline, which tells an event loop how long it may
    // sleep before it has to poll again.
    ASSERT_TRUE(socket->NextDeadline().has_value());
    // Sleeps past the 50 ms client timeout, so the next Poll finds the client overdue.
    std::this_thread::sleep_for(60ms);
    socket->Poll([](std::string_view) { return std::string("ok"); });
    EXPECT_EQ(socket->clientCount(), 0u);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("dropped a client"), std::string::npos);
    ::close(silent);
}

TEST_F(ControlSocketTest, APeerOfAnotherUidIsRefusedAndNeverHeard) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another uid; the check function is "
                        "tested in ThePeerCheckDecidesWhoIsHeard";
    auto socket = ControlSocket::Listen(Endpoint(), options_);
    ASSERT_NE(socket, nullptr);
    constexpr uid_t kOther = 65534;
    // Carries the child's received answer back to the parent, because test expectations evaluated
    // in a forked child would be lost with it.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit, so it never runs the fixture's cleanup, which would
    // delete the directory the parent is still using.
    if (child == 0) {
        // The peer's credentials are its effective uid at connect time; the file-system uid
        // stays root's only so that the path (in root's private directory) can be reached.
        ::close(pipeFds[0]);
        // Only the effective uid changes; real and saved stay 0. Changing it also moves the
        // file-system uid, so the setfsuid call has to come afterwards or it would be undone. The
        // exit codes 3, 4 and 5 tell the failing steps apart.
        if (::setresuid(0, kOther, 0) != 0)
            ::_exit(3);
        ::setfsuid(0);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Endpoint().socket.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        const char request[] = "stop\n";
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would kill the
        // child and the normal-exit check would fail. The length leaves out the string's
        // terminating zero.
        if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) < 0) {
            // The wallpaper may have closed before the request went out; that is a refusal too.
        }
        char answer[128] = {};
        const ssize_t got = ::recv(fd, answer, sizeof answer - 1, 0);
        if (got > 0 && ::write(pipeFds[1], answer, static_cast<std::size_t>(got)) < 0)
            ::_exit(5);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int handled = 0;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // With WNOHANG, waitpid returns 0 while the child is still running, so the parent can keep
    // polling the socket the child is waiting on. The call that reaps the child also fills in
    // status.
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        socket->Poll([&](std::string_view) {
            ++handled;
            return std::string("ok stopping");
        });
        std::this_thread::sleep_for(2ms);
    }
    char answer[128] = {};
    // The parent closed its own write end after the fork, so once the child is gone this reads end
    // of file instead of blocking when no answer was written.
    const ssize_t got = ::read(pipeFds[0], answer, sizeof answer - 1);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not connect as uid " << kOther;
    EXPECT_EQ(handled, 0);
    // A failed read gives -1, which would turn into a huge length; clamping it to 0 gives an empty
    // string and an ordinary mismatch.
    EXPECT_EQ(std::string(answer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
              "error permission denied\n");
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("refused a connection from uid 65534"), std::string::npos)
        << warnings_[0];
}

TEST_F(ControlSocketTest, ThePeerCheckDecidesWhoIsHeard) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        ControlSocket::Options options = options_;
        std::vector<uid_t> asked;
        // Replacing the check lets both outcomes run without root, as the connecting client always
        // has this process's uid.
        options.allowPeer = [&](uid_t uid) {
            asked.push_back(uid);
            return allow;
        };
        auto socket = ControlSocket::Listen(Endpoint(), options);
        ASSERT_NE(socket, nullptr);
        int handled = 0;
        const ControlReply reply = Ask(*socket, "status", [&](std::string_view) {
            ++handled;
            return std::string("ok {}");
        });
        // The check is consulted exactly once per connection, with the effective uid of the
        // connecting side.
        EXPECT_EQ(asked, std::vector<uid_t>{::geteuid()});
        EXPECT_EQ(handled, allow ? 1 : 0);
        EXPECT_EQ(reply.status, allow ? ControlReply::Status::Ok : ControlReply::Status::Error);
        if (!allow) {
            EXPECT_EQ(reply.text, "permission denied");
        }
    }
}

} // namespace
} // namespace wp
