// Tells when the monitors of the desktop changed: one appeared, went away, or changed size
// or place. Each display server implements it (x11/ with RandR change events); the
// supervisor of the per-monitor wallpapers sleeps on its descriptor with poll.
#pragma once

#include "desktop/display/monitors/OutputInfo.h"

#include <vector>

namespace wp {

class OutputWatcher {
public:
    virtual ~OutputWatcher() = default;
    // Readable when something may have changed.
    virtual int fd() const = 0;
    // Reads what arrived without blocking; true when the outputs may have changed. Call it
    // before every sleep on fd(): the connection may hold events read already.
    virtual bool Drain() = 0;
    // The monitors now.
    virtual std::vector<OutputInfo> List() = 0;
};

} // namespace wp
