// Tells when another program may have changed the preference file: an inotify watch on
// its directory, filtered to its name, for the host's poll loop. Linux only.
#pragma once

#include <filesystem>
#include <string>

namespace wp {

class PreferenceFileWatcher {
public:
    // Watches the directory of file, creating it (mode 0700) when missing so that a file
    // written there later is seen. Throws std::runtime_error when inotify is unavailable.
    explicit PreferenceFileWatcher(const std::filesystem::path& file);
    ~PreferenceFileWatcher();

    PreferenceFileWatcher(const PreferenceFileWatcher&) = delete;
    PreferenceFileWatcher& operator=(const PreferenceFileWatcher&) = delete;

    // Non-blocking; readable when events wait. For poll(2) in the host loop.
    int fd() const { return fd_; }

    // Reads every waiting event; true when one of them concerned the file (written, moved
    // into or out of place, created, deleted) or events were lost. Never blocks.
    bool Drain();

private:
    int fd_ = -1;
    std::string name_;
};

} // namespace wp
