// Gives memory a running wallpaper no longer uses back to the system at the moments it has
// freed something large and allocates nothing new: once the frames have held one drawing
// quality step for a while (after start-up, after each change of step), and when it goes to
// sleep unseen. Between those moments freed memory is kept for reuse. At a settled step the
// shader compiler's code is unmapped again now and then, in case a shader compiled since.
#pragma once

#include "desktop/loop/LoopService.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <vector>

namespace wp {

enum class GiveBack {
    HeapAndCode, // the heap's freed pages and the shader compiler's code
    CodeOnly,    // the compiler's code: a settled step's heap frees nothing worth the faults
};

class FreedMemoryTrim : public LoopService {
public:
    // Frames at one step before it counts as settled: two seconds at 60 a second.
    static constexpr int kSettleFrames = 120;
    // Frames between the compiler's code unmapped again after that: a minute at 60 a second.
    static constexpr int kRetrimFrames = 3600;

    // step: the drawing quality step now. trim: gives the memory back (GiveBackUnusedMemory).
    FreedMemoryTrim(std::function<int()> step, std::function<void(GiveBack)> trim,
                    int settleFrames = kSettleFrames, int retrimFrames = kRetrimFrames);

    void Poll() override {}
    void FrameRan() override;
    void Sleeping() override;

private:
    void Trim(GiveBack what);

    std::function<int()> step_;
    std::function<void(GiveBack)> trim_;
    int settleFrames_;
    int retrimFrames_;
    int lastStep_ = -1;
    int framesToTrim_ = 0;      // frames at this step until the next trim
    bool settled_ = false;      // the step's first trim is done
    bool ranSinceTrim_ = false; // frames ran since the heap was last trimmed
};

struct AddressRange {
    std::uintptr_t start = 0, end = 0;
    bool operator==(const AddressRange&) const = default;
};

// The machine code of the GL driver's shader compiler (LLVM) among a process's mappings, in
// the format of /proc/PID/maps: its read-only executable, private file mappings only.
std::vector<AddressRange> ShaderCompilerCode(std::istream& maps);

// Gives the heap's freed pages back (glibc's malloc_trim) and unmaps the shader compiler's
// code pages, which run only while shaders compile (46 MB of a running monitor's 128 MB on
// llvmpipe). They are the file's own pages: they stay in the page cache, and the next
// compile maps them again with minor faults.
void GiveBackUnusedMemory(GiveBack what);

} // namespace wp
