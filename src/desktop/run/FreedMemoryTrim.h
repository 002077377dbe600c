// Gives the heap's freed pages back to the system at the moments a running wallpaper has
// freed something large and allocates nothing new: once the frames have held one drawing
// quality step for a while (after start-up, after each change of step), and when it goes to
// sleep unseen. Between those moments freed memory is kept for reuse.
#pragma once

#include "desktop/loop/LoopService.h"

#include <functional>

namespace wp {

class FreedMemoryTrim : public LoopService {
public:
    // Frames at one step before it counts as settled: two seconds at 60 a second.
    static constexpr int kSettleFrames = 120;

    // step: the drawing quality step now. trim: gives freed memory back (malloc_trim).
    FreedMemoryTrim(std::function<int()> step, std::function<void()> trim,
                    int settleFrames = kSettleFrames);

    void Poll() override {}
    void FrameRan() override;
    void Sleeping() override;

private:
    void Trim();

    std::function<int()> step_;
    std::function<void()> trim_;
    int settleFrames_;
    int lastStep_ = -1;
    int framesAtStep_ = 0;
    bool trimmedAtStep_ = false;
    bool ranSinceTrim_ = false;
};

// Gives the process's freed heap memory back to the system (glibc's malloc_trim).
void TrimFreedMemory();

} // namespace wp
