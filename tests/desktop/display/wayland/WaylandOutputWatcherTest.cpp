#include "desktop/display/wayland/WaylandOutputs.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wp {
namespace {

// wl_output's one request: the client lets its output go.
const struct wl_output_interface kOutputRequests = {
    [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); },
};

// A compositor of nothing but outputs, served on its own thread, whose monitors the test
// plugs in and out.
class OutputsCompositor {
public:
    explicit OutputsCompositor(const std::filesystem::path& runtimeDir) {
        display_ = wl_display_create();
        const std::string socket = (runtimeDir / "outputs-0").string();
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "outputs-0", 1);
        EXPECT_EQ(wl_display_add_socket(display_, "outputs-0"), 0);
        EXPECT_EQ(::pipe(commands_), 0);
        commandSource_ =
            wl_event_loop_add_fd(wl_display_get_event_loop(display_), commands_[0],
                                 WL_EVENT_READABLE, &OutputsCompositor::OnCommand, this);
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~OutputsCompositor() {
        Send('q');
        thread_.join();
        wl_event_source_remove(commandSource_);
        wl_display_destroy(display_);
        ::close(commands_[0]);
        ::close(commands_[1]);
    }

    // Plugs in a monitor, or unplugs the oldest; done on the compositor's thread.
    void Plug(std::string name, glm::ivec2 modePx) {
        {
            const std::lock_guard lock(mutex_);
            pending_.push_back({std::move(name), modePx});
        }
        Send('a');
    }
    void UnplugOldest() { Send('r'); }

private:
    struct Monitor {
        std::string name;
        glm::ivec2 modePx;
        wl_global* global = nullptr;
    };

    void Send(char command) { ASSERT_EQ(::write(commands_[1], &command, 1), 1); }

    static int OnCommand(int fd, std::uint32_t, void* data) {
        auto* self = static_cast<OutputsCompositor*>(data);
        char command = 0;
        if (::read(fd, &command, 1) != 1)
            return 0;
        if (command == 'q') {
            wl_display_terminate(self->display_);
        } else if (command == 'a') {
            const std::lock_guard lock(self->mutex_);
            for (Monitor& m : self->pending_) {
                self->monitors_.push_back(std::make_unique<Monitor>(m));
                Monitor* monitor = self->monitors_.back().get();
                monitor->global = wl_global_create(self->display_, &wl_output_interface, 4, monitor,
                                                   &OutputsCompositor::Bind);
            }
            self->pending_.clear();
        } else if (command == 'r' && !self->monitors_.empty()) {
            // Kept alive: clients may still bind the global until they hear it went.
            wl_global_remove(self->monitors_.front()->global);
            self->gone_.push_back(std::move(self->monitors_.front()));
            self->monitors_.erase(self->monitors_.begin());
        }
        return 0;
    }

    static void Bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        const auto* monitor = static_cast<const Monitor*>(data);
        wl_resource* output =
            wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(output, &kOutputRequests, nullptr, nullptr);
        wl_output_send_geometry(output, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Test", "Monitor",
                                WL_OUTPUT_TRANSFORM_NORMAL);
        wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, monitor->modePx.x, monitor->modePx.y,
                            60000);
        if (version >= WL_OUTPUT_NAME_SINCE_VERSION)
            wl_output_send_name(output, monitor->name.c_str());
        wl_output_send_done(output);
    }

    wl_display* display_ = nullptr;
    wl_event_source* commandSource_ = nullptr;
    int commands_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Monitor> pending_;
    std::vector<std::unique_ptr<Monitor>> monitors_;
    std::vector<std::unique_ptr<Monitor>> gone_;
};

// Sleeps on the watcher's descriptor as the supervisor does, draining before each sleep,
// until it reports a change; false when nothing came within a few seconds.
bool ChangeArrives(OutputWatcher& watcher) {
    constexpr int kPatienceMs = 3000;
    for (;;) {
        if (watcher.Drain())
            return true;
        pollfd ready{watcher.fd(), POLLIN, 0};
        if (::poll(&ready, 1, kPatienceMs) <= 0)
            return false;
    }
}

std::vector<std::string> Names(const std::vector<OutputInfo>& outputs) {
    std::vector<std::string> names;
    for (const OutputInfo& o : outputs)
        names.push_back(o.name + " " + std::to_string(o.sizePx.x) + "x" +
                        std::to_string(o.sizePx.y));
    return names;
}

// Monitors plugged in and out while the wallpaper runs reach the supervisor through the
// watcher, each change once, with the new monitor's name and size.
TEST(WaylandOutputWatcherTest, FollowsMonitorsPluggedInAndOut) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wp-outputs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    {
        OutputsCompositor compositor(dir);
        compositor.Plug("DP-1", {640, 480});
        // The first monitor may be announced before or after the watcher connects.
        WaylandOutputWatcher watcher;
        if (watcher.List().empty()) {
            ASSERT_TRUE(ChangeArrives(watcher));
        }
        EXPECT_EQ(Names(watcher.List()), std::vector<std::string>{"DP-1 640x480"});
        EXPECT_EQ(Names(ListWaylandOutputs()), std::vector<std::string>{"DP-1 640x480"});

        compositor.Plug("HDMI-A-1", {1080, 1920});
        ASSERT_TRUE(ChangeArrives(watcher)) << "a monitor plugged in";
        EXPECT_EQ(Names(watcher.List()),
                  (std::vector<std::string>{"DP-1 640x480", "HDMI-A-1 1080x1920"}));
        EXPECT_TRUE(watcher.List()[1].portrait());

        compositor.UnplugOldest();
        ASSERT_TRUE(ChangeArrives(watcher)) << "a monitor unplugged";
        EXPECT_EQ(Names(watcher.List()), std::vector<std::string>{"HDMI-A-1 1080x1920"});

        EXPECT_FALSE(watcher.Drain()) << "nothing else changed";
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace wp
