// Mipmap levels made on the CPU: the rounding of each 2x2 block, sides of one texel, whole
// chains, and the texels the GL's own glGenerateMipmap gives on Mesa's llvmpipe.
#include "render/MipChain.h"

#include "RenderTestScene.h"
#include "render/TextureCache.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace wp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An RGBA image whose four channels all hold the one value given for each texel.
Bytes Grey(const std::vector<int>& values) {
    Bytes rgba;
    // The value goes into alpha too, so these images also check that alpha is averaged like the
    // colours.
    for (int v : values)
        rgba.insert(rgba.end(), 4, static_cast<std::uint8_t>(v));
    return rgba;
}

TEST(MipChainTest, HalvesEvenlyOnlyWhenBothSidesArePowersOfTwo) {
    struct Case {
        int width, height;
        bool even;
    };
    // A side of 1 counts as a power of two, so a single row or column passes. 1000 halves to 500,
    // 250 and 125, which is odd, and 96 gets down to 3. Zero and negative sides are refused.
    const Case cases[] = {{1, 1, true},      {1024, 64, true}, {2, 1, true},  {1, 256, true},
                          {3, 4, false},     {4, 6, false},    {0, 4, false}, {4, -4, false},
                          {1000, 64, false}, {64, 96, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(HalvesEvenly(c.width, c.height), c.even);
    }
}

TEST(MipChainTest, EachTexelAveragesItsBlockRowsFirstRoundingHalfUp) {
    struct Case {
        const char* name;
        std::vector<int> block; // top left, top right, bottom left, bottom right
        int expected;
    };
    // The pair in each row is averaged first, then the two results, and both steps round a half
    // up: 10 and 20 give 15, 30 and 40 give 35, and those give 25. Rounding twice is why {0, 1, 0,
    // 0} ends at 1 although its mean is a quarter.
    const Case cases[] = {
        {"flat", {77, 77, 77, 77}, 77},
        {"exact average", {10, 20, 30, 40}, 25},
        {"a half rounds up", {0, 1, 0, 0}, 1},
        // Rows first gives 1 and 2, so 2; columns first would give 1 and 1, the mean is 1.
        {"rows before columns", {0, 1, 2, 1}, 2},
        {"three quarters rounds up twice", {0, 1, 1, 1}, 1},
        {"extremes", {0, 255, 255, 0}, 128},
        {"white stays white", {255, 255, 255, 255}, 255},
        {"black stays black", {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes below;
        HalveRgba(Grey(c.block).data(), 2, 2, below);
        EXPECT_EQ(below, Grey({c.expected}));
    }
}

TEST(MipChainTest, ChannelsAndBlocksStayApart) {
    // Two blocks side by side in a 4x2 image, each channel with its own values.
    const Bytes above = {
        0, 10, 200, 255, 4,  10, 100, 255, 50, 60, 70, 80, 90, 100, 110, 120, // top row
        8, 30, 0,   255, 12, 30, 50,  0,   50, 60, 70, 80, 90, 100, 110, 120, // bottom row
    };
    Bytes below;
    HalveRgba(above.data(), 4, 2, below);
    // Third channel of the first block: 200 and 100 give 150, 0 and 50 give 25, and 87.5 becomes
    // 88. Fourth: 255 and 255 give 255, 255 and 0 give 128, and 191.5 becomes 192, where the plain
    // mean of 191.25 would give 191.
    const Bytes expected = {6, 20, 88, 192, 70, 80, 90, 100};
    EXPECT_EQ(below, expected);
}

TEST(MipChainTest, ASideOfOneTexelHalvesOnlyTheOther) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<int> above, below;
    };
    // With a single row or column one averaging step is left: 0 and 3 give 2, 100 and 200 give
    // 150. A lone texel comes through unchanged.
    const Case cases[] = {
        {"a row", 4, 1, {0, 3, 100, 200}, {2, 150}},
        {"a column", 1, 4, {0, 3, 100, 200}, {2, 150}},
        {"two texels in a row", 2, 1, {9, 10}, {10}},
        {"one texel", 1, 1, {42}, {42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes below;
        HalveRgba(Grey(c.above).data(), c.width, c.height, below);
        EXPECT_EQ(below, Grey(c.below));
    }
}

TEST(MipChainTest, ResizesAndReusesTheLevelBelow) {
    Bytes below(1000, 7);
    // The buffer must shrink from 1000 bytes to the 8 of a 2x1 level. In the first block 1 and 2
    // give 2, 5 and 6 give 6, and those give 4.
    HalveRgba(Grey({1, 2, 3, 4, 5, 6, 7, 8}).data(), 4, 2, below);
    EXPECT_EQ(below, Grey({4, 6}));
}

TEST(MipChainTest, TheCacheUploadsTheTexelsOfTheGlsOwnMipmapsOnLlvmpipe) {
    WP_REQUIRE_GL();
    // This has to follow the check above, which creates the context: with none current glGetString
    // can return null, and a std::string must not be built from null.
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer.find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "other GLs filter their mipmaps their own way: " << renderer;

    struct Case {
        int width, height;
    };
    const Case cases[] = {{64, 16}, {8, 32}, {1024, 64}, {2, 2}, {16, 1}};
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto image = std::make_shared<Texture>();
        image->name = "noise";
        image->width = c.width;
        image->height = c.height;
        image->rgba.resize(static_cast<std::size_t>(c.width) * c.height * 4);
        for (std::uint8_t& b : image->rgba)
            b = static_cast<std::uint8_t>(random());

        TextureCache cache;
        const GLuint cached = cache.Get(image, nullptr);
        GLuint generated = 0;
        glGenTextures(1, &generated);
        glBindTexture(GL_TEXTURE_2D, generated);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);

        int w = c.width, h = c.height, level = 0;
        // Walks from the full image down to 1x1, leaving the loop after the comparison so that the
        // last level is checked too. A side that reaches 1 stays there: 64x16 goes 32x8, 16x4,
        // 8x2, 4x1, 2x1, 1x1, seven levels in all.
        for (;; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            EXPECT_EQ(test::ReadTextureLevel(cached, level, w, h),
                      test::ReadTextureLevel(generated, level, w, h));
            if (w == 1 && h == 1)
                break;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        glDeleteTextures(1, &generated);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

} // namespace
} // namespace wp
