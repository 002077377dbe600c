// The client side of the control socket: sends one request line to a running wallpaper
// and reads its one reply line, within a time limit. Tells a wallpaper that is not
// running from one that fails, and removes the socket file a dead one left behind.
// POSIX and the standard library only.
#pragma once

#include "desktop/control/ControlPaths.h"

#include <chrono>
#include <string>
#include <string_view>

namespace wp {

struct ControlReply {
    enum class Status {
        Ok,         // the wallpaper did it; text is its answer
        Error,      // the wallpaper refused or failed; text says why
        NotRunning, // nothing listens there (a stale socket was removed)
        Failed,     // no answer: busy, too slow, or not ours; text says why
    };
    Status status = Status::Failed;
    std::string text;
};

// The reply is at most this long; a longer one fails.
inline constexpr std::size_t kMaxControlReplyBytes = 64 * 1024;

ControlReply SendControlRequest(const ControlEndpoint& endpoint, std::string_view request,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace wp
