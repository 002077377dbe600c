// When the running wallpaper gives memory back (once a step has settled, then now and then,
// once each time it goes to sleep, never frame after frame), and which mappings hold the shader
// compiler's code.
#include "desktop/run/FreedMemoryTrim.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace wp {
namespace {

TEST(FreedMemoryTrimTest, TrimsOnceAStepSettlesThenNowAndThenAndOnceAWayIntoSleep) {
    // Each event: 'f' a frame ran, 's' a pass asleep; digits change the step from then on.
    // A trim is written as the event's 1-based index, negative when it gave back only the
    // compiler's code.
    struct Case {
        const char* name;
        std::string events;
        std::vector<int> trims;
    };
    const Case cases[] = {
        {"start-up: once after three frames, then the code every five",
         "fffffffffffffff",
         {3, -8, -13}},
        {"a step change settles anew", "fff1fff", {3, 7}},
        {"a step change settles anew after a trim", "ffff1fff", {3, 8}},
        {"a change before settling restarts the count", "ff1ff2fff", {9}},
        {"back to the first step is a change too", "fff1fff0fff", {3, 7, 11}},
        {"asleep: once however many passes", "ffsss", {3}},
        {"asleep before settling", "fsssff", {2, 6}},
        {"every sleep after frames ran", "fsfsfs", {2, 4, 5}},
        {"asleep with no frame since the last trim", "fffss", {3}},
        {"asleep after only the code was given back", "ffffffffs", {3, -8, 9}},
        {"nothing ran, nothing to give back", "sss", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int step = 0;
        int event = 0;
        std::vector<int> trims;
        FreedMemoryTrim trim(
            [&step] { return step; },
            [&](GiveBack what) { trims.push_back(what == GiveBack::HeapAndCode ? event : -event); },
            3, 5);
        for (const char e : c.events) {
            ++event;
            if (e >= '0' && e <= '9')
                step = e - '0';
            else if (e == 'f')
                trim.FrameRan();
            else
                trim.Sleeping();
        }
        EXPECT_EQ(trims, c.trims);
    }
}

// Only the compiler's code is dropped: its relocated data (r--p after relocation, rw-p) and
// every other library's code stay.
TEST(FreedMemoryTrimTest, ShaderCompilerCodeIsTheCompilerLibrarysExecutableMappingOnly) {
    struct Case {
        const char* line;
        bool code;
    };
    const Case cases[] = {
        {"7f5e1c000000-7f5e1f000000 r-xp 00a00000 08:01 1234 "
         "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1",
         true},
        {"7f5e10000000-7f5e10a00000 r--p 00000000 08:01 1234 "
         "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1",
         false},
        {"7f5e1f000000-7f5e1f800000 r--p 03a00000 08:01 1234 "
         "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1",
         false},
        {"7f5e1f800000-7f5e1f900000 rw-p 04200000 08:01 1234 "
         "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1",
         false},
        {"7f5e1c000000-7f5e1f000000 r-xp 00a00000 08:01 99 /usr/lib/llvm-14/lib/libLLVM-14.so",
         true},
        {"7f5e1c000000-7f5e1f000000 r-xp 00a00000 08:01 99 /usr/lib/libLLVM-15.so.1 (deleted)",
         true},
        {"7f5e20000000-7f5e21000000 r-xp 00028000 08:01 77 "
         "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
         false},
        {"7f5e22000000-7f5e22100000 r-xp 00000000 08:01 78 /opt/libLLVMish/libc.so.6", false},
        {"7f5e22000000-7f5e22100000 r-xp 00000000 08:01 78 /home/u/notlibLLVM.so", false},
        {"7f5e22000000-7f5e22100000 r-xp 00000000 00:00 0 ", false},
        {"7ffd1e000000-7ffd1e021000 rw-p 00000000 00:00 0 [stack]", false},
        {"7f5e1c000000-7f5e1f000000 r-xp", false},
        {"", false},
        {"zz-yy r-xp 00000000 08:01 1 /usr/lib/libLLVM-15.so.1", false},
        {"7f5e1f000000-7f5e1c000000 r-xp 00000000 08:01 1 /usr/lib/libLLVM-15.so.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream maps(c.line);
        const std::vector<AddressRange> code = ShaderCompilerCode(maps);
        ASSERT_EQ(code.size(), c.code ? 1u : 0u);
        if (c.code) {
            EXPECT_EQ(code[0], (AddressRange{0x7f5e1c000000, 0x7f5e1f000000}));
        }
    }

    // A whole file: the code mapping among the others, in order.
    std::ostringstream file;
    for (const Case& c : cases)
        file << c.line << '\n';
    std::istringstream maps(file.str());
    EXPECT_EQ(ShaderCompilerCode(maps).size(), 3u);
}

} // namespace
} // namespace wp
