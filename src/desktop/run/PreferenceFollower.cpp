/*
 * Turns edits of the preference file made outside this process into events on the host. The
 * constructor makes a watcher, the loop sleeps on its descriptor, and Poll asks the file which
 * keys changed and posts each one.
 */
#include "desktop/run/PreferenceFollower.h"

#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceFileWatcher.h"

#include <poll.h>

#include <ostream>
#include <stdexcept>

namespace wp {

PreferenceFollower::PreferenceFollower(PreferenceFile* file, WallpaperHost& host, Log& log,
                                       std::ostream& err)
    : file_(file), host_(host), log_(log) {
    if (file_ == nullptr)
        return;
    try {
        watcher_ = std::make_unique<PreferenceFileWatcher>(file_->path());
    } catch (const std::runtime_error& e) {
        err << "wallpaper run: " << e.what()
            << "; edits of the preference file by other programs show after a restart\n";
    }
}

// Defined here because unique_ptr needs the complete PreferenceFileWatcher to delete it, and the
// header only declares that class.
PreferenceFollower::~PreferenceFollower() = default;

int PreferenceFollower::fd() const {
    return watcher_ ? watcher_->fd() : -1;
}

void PreferenceFollower::AddWakeSources(LoopWait& wait) const {
    if (watcher_)
        wait.readFds.push_back(watcher_->fd());
}

void PreferenceFollower::Poll() {
    if (!watcher_)
        return;
    pollfd ready{watcher_->fd(), POLLIN, 0};
    // The zero timeout keeps the loop from blocking here; Drain runs only once the descriptor has
    // something to read.
    if (::poll(&ready, 1, 0) <= 0 || !watcher_->Drain())
        return;
    try {
        for (std::string& key : file_->PollExternalChanges())
            host_.PostPreferenceChanged(std::move(key));
    } catch (const std::runtime_error& e) {
        log_.Warning(e.what());
    }
}

} // namespace wp
