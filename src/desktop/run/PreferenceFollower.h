// Edits of the running wallpaper's preference file by other programs, for every run loop:
// a watcher whose descriptor the loop polls, and the changed keys posted to the host as
// preference-changed events.
#pragma once

#include "desktop/loop/LoopService.h"

#include <iosfwd>
#include <memory>

namespace wp {

class Log;
class PreferenceFile;
class PreferenceFileWatcher;
class WallpaperHost;

class PreferenceFollower : public LoopService {
public:
    // file may be null (a store that is not a file): nothing is followed then. Without a
    // watcher the wallpaper still runs; err hears that edits show only after a restart.
    // Changes are posted to host; a file that cannot be read is a warning in log.
    PreferenceFollower(PreferenceFile* file, WallpaperHost& host, Log& log, std::ostream& err);
    ~PreferenceFollower() override;
    PreferenceFollower(const PreferenceFollower&) = delete;
    PreferenceFollower& operator=(const PreferenceFollower&) = delete;

    // Readable when the file may have changed; -1 when nothing is followed.
    int fd() const;
    // Posts a preference-changed event for each key another program changed since the last
    // call; returns at once when nothing happened.
    void Poll() override;
    // An edit ends the loop's sleep.
    void AddWakeSources(LoopWait& wait) const override;

private:
    PreferenceFile* file_;
    WallpaperHost& host_;
    Log& log_;
    std::unique_ptr<PreferenceFileWatcher> watcher_;
};

} // namespace wp
