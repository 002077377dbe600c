/*
 * Talks to sway over two sockets so that events and replies do not mix. Connect opens both,
 * subscribes on the first and makes it non-blocking; Drain later reads events from it and sets
 * dirty_ unless an event moves no window. Covered asks for the tree on the second socket only
 * while dirty_ is set and otherwise returns the remembered answer, so Drain has to run for a
 * change to be noticed. A failure in Drain or in the tree query closes both sockets for good and
 * leaves the answer at false.
 */
#include "desktop/display/wayland/SwayWindows.h"

#include "desktop/display/wayland/SwayTree.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace wp {

namespace {

// Every message and reply: this magic, the payload's length and its type (native order).
constexpr std::string_view kMagic = "i3-ipc";
// 6 bytes of magic and two 4-byte numbers: 14 bytes before the payload.
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kGetConfig = 9;
// The highest bit of the type marks an event, so the window event arrives as 0x80000003 and cannot
// be taken for a reply.
constexpr std::uint32_t kEventBit = 0x80000000u;
constexpr std::uint32_t kWindowEvent = kEventBit | 3;
// sway answers at once; a sway that does not is treated as gone, not waited for.
constexpr int kReplyTimeoutMs = 2000;
// A tree is a few kilobytes a window; more than this is not sway speaking.
constexpr std::uint32_t kMaxPayload = 64u << 20;

int ConnectTo(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test is >= because the path's terminating zero must fit in sun_path too; it is what
    // makes the strcpy below stay in bounds.
    if (std::strlen(path) >= sizeof(address.sun_path))
        return -1;
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Builds header and payload as one string, then loops because send may take only part of it.
// MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the process.
// An empty payload still sends the 14-byte header.
bool Send(int fd, std::uint32_t type, std::string_view payload) {
    std::string message(kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof(length));
    message.append(reinterpret_cast<const char*>(&type), sizeof(type));
    message.append(payload);
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The type and payload of a whole message at the front of bytes, which it leaves out;
// nullopt while it is incomplete. Throws std::runtime_error on what is not a message.
struct Message {
    std::uint32_t type;
    std::string payload;
};
std::optional<Message> TakeMessage(std::string& bytes) {
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    if (std::string_view(bytes).substr(0, kMagic.size()) != kMagic)
        throw std::runtime_error("not a sway IPC message");
    std::uint32_t length = 0, type = 0;
    // Copied with memcpy because the numbers start at offset 6 of a byte string and need not be
    // aligned for a 32-bit read.
    std::memcpy(&length, bytes.data() + kMagic.size(), sizeof(length));
    std::memcpy(&type, bytes.data() + kMagic.size() + sizeof(length), sizeof(type));
    // Checked before asking whether the message is whole; otherwise a bogus length would keep the
    // caller gathering bytes for it.
    if (length > kMaxPayload)
        throw std::runtime_error("a sway IPC message too long");
    if (bytes.size() < kHeaderSize + length)
        return std::nullopt;
    // With a 20-byte payload, bytes 14 to 33 are copied out and the first 34 erased, so the next
    // message, or the start of one, is now at the front.
    Message message{type, bytes.substr(kHeaderSize, length)};
    bytes.erase(0, kHeaderSize + length);
    return message;
}

// Waits for the reply of the given type on a connection that hears no events.
std::optional<std::string> Reply(int fd, std::uint32_t type) {
    std::string bytes;
    // One deadline for the whole reply: a reply that trickles in does not get a new 2 seconds with
    // every piece.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    char buffer[16384];
    try {
        for (;;) {
            if (auto message = TakeMessage(bytes)) {
                // A message of another type is dropped and the search goes on. A late get_config
                // answer is thus skipped when the tree is awaited.
                if (message->type == type)
                    return std::move(message->payload);
                continue;
            }
            // Rounded up so that a last fraction of a millisecond is still waited for. Once the
            // deadline has passed, the clamp to 0 matters: poll takes a negative timeout as "wait
            // forever".
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd in{fd, POLLIN, 0};
            const int ready = poll(&in, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            const ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// A window event that leaves every window where it was.
bool MovesNothing(const Message& message) {
    if (message.type != kWindowEvent)
        return false;
    const auto event = nlohmann::json::parse(message.payload, nullptr, false);
    if (!event.is_object())
        return false;
    const std::string change = event.value("change", "");
    return change == "title" || change == "mark" || change == "urgent";
}

} // namespace

std::unique_ptr<SwayWindows> SwayWindows::Connect(const std::string& output) {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || *path == '\0')
        return nullptr;
    const int events = ConnectTo(path);
    const int queries = events < 0 ? -1 : ConnectTo(path);
    // Each step runs only if the one before succeeded. Non-blocking mode comes last, after the
    // handshake; Drain depends on it to stop once the socket is empty.
    const auto subscribed = [&] {
        if (queries < 0 || !Send(events, kSubscribe, R"(["window","workspace"])"))
            return false;
        const auto reply = Reply(events, kSubscribe);
        if (!reply)
            return false;
        const auto answer = nlohmann::json::parse(*reply, nullptr, false);
        return answer.is_object() && answer.value("success", false) &&
               fcntl(events, F_SETFL, fcntl(events, F_GETFL) | O_NONBLOCK) == 0;
    };
    // Until the object exists nobody else owns the descriptors, so whichever of them opened is
    // closed here.
    if (!subscribed()) {
        if (events >= 0)
            close(events);
        if (queries >= 0)
            close(queries);
        return nullptr;
    }
    return std::unique_ptr<SwayWindows>(new SwayWindows(events, queries, output));
}

SwayWindows::SwayWindows(int events, int queries, std::string output)
    : events_(events), queries_(queries), output_(std::move(output)) {}

SwayWindows::~SwayWindows() {
    Broken();
}

// May be called repeatedly, as the destructor does after an earlier break: -1 marks a closed
// descriptor, so neither is closed twice. Clearing dirty_ and covered_ makes Covered return false
// without asking.
void SwayWindows::Broken() {
    if (events_ >= 0)
        close(events_);
    if (queries_ >= 0)
        close(queries_);
    events_ = queries_ = -1;
    covered_ = false;
    dirty_ = false;
}

void SwayWindows::Drain() {
    if (events_ < 0)
        return;
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(events_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // 0 is end of file; a negative value here is an error other than an interruption or an
        // empty socket.
        if (n <= 0) {
            Broken(); // sway went away
            return;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
    try {
        // One read can bring several events or half of one. Whole ones are taken out, and the
        // remainder waits in pending_ for the next Drain.
        while (auto message = TakeMessage(pending_)) {
            if (!MovesNothing(*message))
                dirty_ = true;
        }
    } catch (const std::runtime_error&) {
        Broken();
    }
}

bool SwayWindows::Covered() {
    if (dirty_ && queries_ >= 0) {
        // Cleared before the query, and only Drain sets it again, so ten events drained together
        // lead to one query.
        dirty_ = false;
        std::optional<std::string> tree;
        if (Send(queries_, kGetTree, ""))
            tree = Reply(queries_, kGetTree);
        if (!tree) {
            Broken();
            return false;
        }
        covered_ = SwayTreeCoversOutput(*tree, output_);
    }
    return covered_;
}

bool SwayWindows::ConfigStartsBackground() {
    // A failure here just answers false and leaves the connection open, unlike a failed tree
    // query.
    if (queries_ < 0 || !Send(queries_, kGetConfig, ""))
        return false;
    const std::optional<std::string> config = Reply(queries_, kGetConfig);
    return config && SwayConfigStartsBackground(*config);
}

} // namespace wp
