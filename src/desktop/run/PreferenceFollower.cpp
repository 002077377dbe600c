#include "desktop/run/PreferenceFollower.h"

#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceFileWatcher.h"

#include <poll.h>

#include <ostream>
#include <stdexcept>

namespace wp {

PreferenceFollower::PreferenceFollower(PreferenceFile* file, std::ostream& err) : file_(file) {
    if (file_ == nullptr)
        return;
    try {
        watcher_ = std::make_unique<PreferenceFileWatcher>(file_->path());
    } catch (const std::runtime_error& e) {
        err << "wallpaper run: " << e.what()
            << "; edits of the preference file by other programs show after a restart\n";
    }
}

PreferenceFollower::~PreferenceFollower() = default;

int PreferenceFollower::fd() const {
    return watcher_ ? watcher_->fd() : -1;
}

void PreferenceFollower::Poll(WallpaperHost& host, Log& log) {
    if (!watcher_)
        return;
    pollfd ready{watcher_->fd(), POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || !watcher_->Drain())
        return;
    try {
        for (std::string& key : file_->PollExternalChanges())
            host.PostPreferenceChanged(std::move(key));
    } catch (const std::runtime_error& e) {
        log.Warning(e.what());
    }
}

} // namespace wp
