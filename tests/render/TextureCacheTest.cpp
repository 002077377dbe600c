// The renderer's texture uploads: pixels kept in the texture or made when it is uploaded,
// made once however often it is drawn, and textures whose pixels cannot be had drawn white.
#include "render/TextureCache.h"

#include "RenderTestScene.h"
#include "platform/engine/Log.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

using Bytes = std::vector<std::uint8_t>;

int WarningsAbout(const Log& log, const std::string& what) {
    int n = 0;
    for (const LogLine& line : log.lines())
        n += line.level == LogLevel::Warning && line.text.find(what) != std::string::npos;
    return n;
}

TEST(TextureCacheTest, PixelsAreKeptOrMadeOnceAndBadOnesDrawWhite) {
    WP_REQUIRE_GL();
    const Bytes pixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160,
                          1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,  14,  15,  16};
    struct Case {
        const char* name;
        bool kept;       // the pixels are in rgba
        bool made;       // decode gives them
        bool throws;     // decode throws
        bool tooShort;   // decode gives too few bytes
        bool white;      // drawn white
        const char* why; // in the warning, when white
    };
    const Case cases[] = {
        {"kept", true, false, false, false, false, ""},
        {"made on upload", false, true, false, false, false, ""},
        {"kept wins over made", true, true, false, false, false, ""},
        {"cannot be made", false, false, true, false, true, "the file went away"},
        {"made too short", false, false, false, true, true, "bytes of pixels do not make"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = std::make_shared<Texture>();
        texture->name = "t";
        texture->width = 4;
        texture->height = 2;
        if (c.kept)
            texture->rgba = pixels;
        auto calls = std::make_shared<int>(0);
        if (c.made || c.throws || c.tooShort) {
            texture->decode = [calls, &c, &pixels] {
                ++*calls;
                if (c.throws)
                    throw std::runtime_error("the file went away");
                return c.tooShort ? Bytes(pixels.begin(), pixels.begin() + 8) : pixels;
            };
        }
        Log log;
        TextureCache cache;
        const GLuint first = cache.Get(texture, &log);
        const GLuint again = cache.Get(texture, &log);
        EXPECT_EQ(first, again);
        EXPECT_EQ(*calls, c.kept || !texture->decode ? 0 : 1);
        if (c.white) {
            EXPECT_EQ(first, cache.white());
            EXPECT_EQ(WarningsAbout(log, c.why), 1);
        } else {
            EXPECT_NE(first, cache.white());
            EXPECT_EQ(test::ReadTextureLevel(first, 0, 4, 2), pixels);
            EXPECT_TRUE(log.lines().empty());
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

} // namespace
} // namespace wp
