// Follows sway's windows over its IPC socket (SWAYSOCK) to tell when tiled or floating
// windows hide the background's output: sway draws the background layer and sends it frame
// callbacks under tiled windows, so the frame callbacks alone never pause it there. One
// connection hears window and workspace events; another asks for the window tree
// after a change, at most once per change. POSIX sockets and the JSON reading in SwayTree.
#pragma once

#include <memory>
#include <string>

namespace wp {

class SwayWindows {
public:
    // Connects to the sway that SWAYSOCK names; nullptr when it is not set or sway does not
    // answer (another compositor). output: the output's name; "" for the only output.
    static std::unique_ptr<SwayWindows> Connect(const std::string& output);
    ~SwayWindows();
    SwayWindows(const SwayWindows&) = delete;
    SwayWindows& operator=(const SwayWindows&) = delete;

    // Readable when sway sent events; -1 once the connection broke.
    int fd() const { return events_; }
    // Reads what arrived without blocking and notes whether it may change the coverage.
    void Drain();
    // True when the windows hide the output; asks sway again only after a change. False
    // once the connection broke (the wallpaper then draws as if sway had no IPC).
    bool Covered();

    // True when sway's configuration starts its own background program (swaybg), which
    // sway draws over this background.
    bool ConfigStartsBackground();

private:
    SwayWindows(int events, int queries, std::string output);
    void Broken();

    int events_;
    int queries_;
    std::string output_;
    std::string pending_; // bytes of events read but not yet whole
    bool dirty_ = true;
    bool covered_ = false;
};

} // namespace wp
