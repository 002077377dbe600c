#include "desktop/run/FreedMemoryTrim.h"

#include <malloc.h>

#include <utility>

namespace wp {

FreedMemoryTrim::FreedMemoryTrim(std::function<int()> step, std::function<void()> trim,
                                 int settleFrames)
    : step_(std::move(step)), trim_(std::move(trim)), settleFrames_(settleFrames) {}

void FreedMemoryTrim::FrameRan() {
    ranSinceTrim_ = true;
    const int step = step_();
    if (step != lastStep_) {
        // The new step's images are made in its first frames; what the old one held is
        // freed by then.
        lastStep_ = step;
        framesAtStep_ = 0;
        trimmedAtStep_ = false;
    }
    if (!trimmedAtStep_ && ++framesAtStep_ >= settleFrames_) {
        trimmedAtStep_ = true;
        Trim();
    }
}

void FreedMemoryTrim::Sleeping() {
    // Called on every pass while asleep: once is enough until frames run again.
    if (ranSinceTrim_)
        Trim();
}

void FreedMemoryTrim::Trim() {
    ranSinceTrim_ = false;
    trim_();
}

void TrimFreedMemory() {
    malloc_trim(0);
}

} // namespace wp
