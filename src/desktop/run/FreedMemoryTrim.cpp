#include "desktop/run/FreedMemoryTrim.h"

#include <malloc.h>
#include <sys/mman.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace wp {

FreedMemoryTrim::FreedMemoryTrim(std::function<int()> step, std::function<void(GiveBack)> trim,
                                 int settleFrames, int retrimFrames)
    : step_(std::move(step)), trim_(std::move(trim)), settleFrames_(settleFrames),
      retrimFrames_(retrimFrames) {}

void FreedMemoryTrim::FrameRan() {
    ranSinceTrim_ = true;
    const int step = step_();
    if (step != lastStep_) {
        // The new step's images are made and its shaders compiled in its first frames; what
        // the old one held is freed by then.
        lastStep_ = step;
        framesToTrim_ = settleFrames_;
        settled_ = false;
    }
    if (--framesToTrim_ <= 0) {
        framesToTrim_ = retrimFrames_;
        Trim(settled_ ? GiveBack::CodeOnly : GiveBack::HeapAndCode);
        settled_ = true;
    }
}

void FreedMemoryTrim::Sleeping() {
    // Called on every pass while asleep: once is enough until frames run again.
    if (ranSinceTrim_)
        Trim(GiveBack::HeapAndCode);
}

void FreedMemoryTrim::Trim(GiveBack what) {
    if (what == GiveBack::HeapAndCode)
        ranSinceTrim_ = false;
    trim_(what);
}

std::vector<AddressRange> ShaderCompilerCode(std::istream& maps) {
    std::vector<AddressRange> code;
    std::string line;
    while (std::getline(maps, line)) {
        // start-end perms offset dev inode path
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        if (!(fields >> range >> perms >> offset >> device >> inode >> path))
            continue;
        // Only code: the library's other mappings hold data it relocated or wrote, which
        // exist nowhere else.
        if (perms != "r-xp" || path.front() != '/')
            continue;
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.rfind("libLLVM", 0) != 0 || name.find(".so") == std::string::npos)
            continue;
        const auto dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        try {
            const AddressRange r{std::stoull(range.substr(0, dash), nullptr, 16),
                                 std::stoull(range.substr(dash + 1), nullptr, 16)};
            if (r.start < r.end)
                code.push_back(r);
        } catch (const std::exception&) {
            // Not a mapping line.
        }
    }
    return code;
}

void GiveBackUnusedMemory(GiveBack what) {
    if (what == GiveBack::HeapAndCode)
        malloc_trim(0);
    std::ifstream maps("/proc/self/maps");
    for (const AddressRange& r : ShaderCompilerCode(maps)) {
        // A private file mapping that was never written: dropping its pages loses nothing.
        madvise(reinterpret_cast<void*>(r.start), r.end - r.start, MADV_DONTNEED);
    }
}

} // namespace wp
