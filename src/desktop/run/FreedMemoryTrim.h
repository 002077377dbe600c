// Gives memory a running wallpaper no longer uses back to the system at the moments it has
// freed something large and allocates nothing new: once the frames have held one drawing
// quality step for a while (after start-up, after each change of step), then now and then
// at that step (a shader compiled later), and when it goes to sleep unseen. Between those
// moments freed memory is kept for reuse.
#pragma once

#include "desktop/loop/LoopService.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <vector>

namespace wp {

class FreedMemoryTrim : public LoopService {
public:
    // Frames at one step before it counts as settled: two seconds at 60 a second.
    static constexpr int kSettleFrames = 120;
    // Frames between the trims after that: a minute at 60 a second.
    static constexpr int kRetrimFrames = 3600;

    // step: the drawing quality step now. trim: gives the memory back (GiveBackUnusedMemory).
    FreedMemoryTrim(std::function<int()> step, std::function<void()> trim,
                    int settleFrames = kSettleFrames, int retrimFrames = kRetrimFrames);

    void Poll() override {}
    void FrameRan() override;
    void Sleeping() override;

private:
    void Trim();

    std::function<int()> step_;
    std::function<void()> trim_;
    int settleFrames_;
    int retrimFrames_;
    int lastStep_ = -1;
    int framesToTrim_ = 0; // frames at this step until the next trim
    bool ranSinceTrim_ = false;
};

struct AddressRange {
    std::uintptr_t start = 0, end = 0;
    bool operator==(const AddressRange&) const = default;
};

// The machine code of the GL driver's shader compiler (LLVM) among a process's mappings, in
// the format of /proc/PID/maps: its read-only executable, private file mappings only.
std::vector<AddressRange> ShaderCompilerCode(std::istream& maps);

// Gives the heap's freed pages back (glibc's malloc_trim) and unmaps the shader compiler's
// code pages, which run only while shaders compile (45 MB of a running monitor's 124 MB on
// llvmpipe). They are the file's own pages: they stay in the page cache, and the next
// compile maps them again with minor faults.
void GiveBackUnusedMemory();

} // namespace wp
