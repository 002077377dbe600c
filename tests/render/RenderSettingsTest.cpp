/*
 * Checks that IsSoftwareRasterizer sorts renderer names into CPU rasterizers and the rest, through
 * one table of names and expected answers.
 */
#include "render/RenderSettings.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(RenderSettingsTest, TellsCpuRasterizersFromGpus) {
    struct Case {
        const char* renderer;
        bool software;
    };
    // The AMD name contains LLVM just as the llvmpipe one does, so LLVM alone must not decide. An
    // empty name counts as no software rasterizer.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}

} // namespace
} // namespace wp
