/*
 * Tests which environment settings count as naming a reachable compositor, and that libwayland's
 * own messages come out with a prefix. The first test passes plain strings to the check, so the
 * real environment plays no part. The second changes the process's environment through scoped
 * guards, makes a connection fail, and reads what the routed log wrote into a string stream.
 */
#include "desktop/display/wayland/WaylandLog.h"

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace wp {
namespace {

TEST(WaylandLogTest, OnlyAnEnvironmentLibwaylandCanUseCountsAsReachable) {
    struct Case {
        const char* display;
        const char* socket;
        const char* runtime;
        bool reachable;
    };
    const Case cases[] = {
        {"wayland-1", nullptr, "/run/user/1000", true},
        {"/run/user/1000/wayland-1", nullptr, nullptr, true}, // an absolute path needs no folder
        {nullptr, "5", nullptr, true},                         // a socket handed over
        {"wayland-1", nullptr, nullptr, false},                // no folder to find it in
        {"wayland-1", nullptr, "", false},
        {"wayland-1", nullptr, "run/user/1000", false}, // libwayland refuses a relative folder
        {nullptr, nullptr, "/run/user/1000", false},    // no compositor named
        {"", "", "/run/user/1000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " " +
                     (c.runtime ? c.runtime : "(unset)"));
        // An empty reason means reachable; any other text is shown when the case fails.
        const std::string why = WaylandUnreachableReason(c.display, c.socket, c.runtime);
        EXPECT_EQ(why.empty(), c.reachable) << why;
    }
}

// Sets (or, with nullopt, unsets) an environment variable for one test.
class EnvIs {
public:
    EnvIs(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string because the setenv below may overwrite what getenv points at. A
        // variable that was unset leaves saved_ empty, so the destructor unsets it again.
        if (const char* old = std::getenv(name))
            saved_ = old;
        Apply(value);
    }
    ~EnvIs() { Apply(saved_); }
    EnvIs(const EnvIs&) = delete;
    EnvIs& operator=(const EnvIs&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(WaylandLogTest, LibwaylandsOwnLinesCarryOurPrefix) {
    const EnvIs display("WAYLAND_DISPLAY", "wayland-none");
    const EnvIs socket("WAYLAND_SOCKET", std::nullopt);
    const EnvIs runtime("XDG_RUNTIME_DIR", std::nullopt);
    std::ostringstream out;
    RouteWaylandLog(out, "wallpaper: Wayland: ");
    // Without a runtime folder libwayland fails the connection and logs why.
    wl_display* connected = wl_display_connect(nullptr);
    // Routed back before the first assertion: ASSERT_FALSE may return early, and the handler must
    // not keep writing to a stream that is gone.
    RouteWaylandLog(std::cerr, "wallpaper: Wayland: ");
    if (connected != nullptr)
        wl_display_disconnect(connected);
    EXPECT_EQ(connected, nullptr);
    const std::string text = out.str();
    ASSERT_FALSE(text.empty()) << "libwayland said nothing to the handler";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("wallpaper: Wayland: ", 0), 0u);
        EXPECT_NE(line, "wallpaper: Wayland: ");
    }
    // getline would accept a last line without its newline, so that is checked apart.
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
} // namespace wp
