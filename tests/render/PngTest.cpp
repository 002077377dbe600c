// PNG writing and decoding: round trip, colour types, malformed and hostile input, and
// write errors that name the path.
#include "render/Png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

// A file that cannot be opened reads as no bytes rather than throwing, so a failed write shows up
// in the checks that follow.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps test programs that run at the same time from overwriting each other's
// files.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("wp-png-test-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// A 2x1 8-bit greyscale image (0x40, 0xc0) and a 2x1 palette image (red, blue).
const std::vector<std::uint8_t> kGray = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
    0x00, 0xd1, 0x49, 0x20, 0x56, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x70, 0x38, 0x00, 0x00, 0x01, 0x43, 0x01, 0x01, 0x05, 0x11, 0x77, 0x7c,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const std::vector<std::uint8_t> kPalette = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x03, 0x00, 0x00, 0x00, 0xc3,
    0xfc, 0x8f, 0xb8, 0x00, 0x00, 0x00, 0x06, 0x50, 0x4c, 0x54, 0x45, 0xff, 0x00, 0x00, 0x00,
    0x00, 0xff, 0x6c, 0xa1, 0xfd, 0x8e, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x60, 0x60, 0x04, 0x00, 0x00, 0x04, 0x00, 0x02, 0xbf, 0x7a, 0x3f, 0x4a, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// A valid header that claims 100000 x 100000 pixels.
const std::vector<std::uint8_t> kHuge = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa8,
    0x52, 0x0b, 0xc8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(PngTest, WrittenImageReadsBackByteForByte) {
    const int w = 3, h = 2;
    // The third pixel is blue with alpha 0: a writer that premultiplied, or dropped the colour of
    // transparent pixels, would not give it back.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0,   255, 0,   128, 0,  0,  255, 0,
                                            1,   2, 3, 4,   250, 251, 252, 253, 17, 34, 51,  68};
    const std::string path = TempPath("roundtrip.png");
    WritePng(path, w, h, rgba);
    const Texture t = ReadPng(ReadFile(path), "roundtrip.png");
    std::filesystem::remove(path);
    EXPECT_EQ(t.name, "roundtrip.png");
    EXPECT_EQ(t.width, w);
    EXPECT_EQ(t.height, h);
    EXPECT_EQ(t.rgba, rgba);
}

TEST(PngTest, FramesOfEverySortReadBackByteForByte) {
    struct Case {
        const char* name;
        int w, h;
        // The bytes of texel i at x, y.
        std::uint8_t (*byte)(int x, int y, int channel, std::uint32_t noise);
    };
    const Case cases[] = {
        {"one pixel", 1, 1, [](int, int, int c, std::uint32_t) { return std::uint8_t(60 * c); }},
        {"plain background", 270, 48,
         [](int, int, int c, std::uint32_t) {
             return std::uint8_t(c == 2 ? 34 : c == 3 ? 255 : 0);
         }},
        {"a line across the background", 301, 97,
         [](int x, int y, int c, std::uint32_t) {
             // The line is two texels wide and moves one texel right with each row, so a row
             // differs from the one above just around the diagonal. Elsewhere the texels are 0, 0,
             // 34, 0.
             return std::uint8_t(x == y || x == y + 1 ? 200 + c : c == 2 ? 34 : 0);
         }},
        {"noise", 37, 19,
         [](int, int, int c, std::uint32_t n) { return std::uint8_t(n >> (8 * c)); }},
        {"rows that wrap around a byte", 64, 64,
         [](int x, int y, int c, std::uint32_t) { return std::uint8_t(250 * y + 7 * x + c); }},
    };
    // A fixed start makes the noise the same on every run. The unsigned arithmetic wraps by
    // definition, and the state carries on from one case to the next.
    std::uint32_t state = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                state = state * 1664525u + 1013904223u;
                for (int channel = 0; channel < 4; ++channel)
                    rgba.push_back(c.byte(x, y, channel, state));
            }
        }
        const std::string path = TempPath("frame.png");
        WritePng(path, c.w, c.h, rgba);
        const Texture t = ReadPng(ReadFile(path), "frame.png");
        std::filesystem::remove(path);
        EXPECT_EQ(t.width, c.w);
        EXPECT_EQ(t.height, c.h);
        EXPECT_EQ(t.rgba, rgba);
    }
}

// PNG stores its integers with the highest byte first: 00 01 86 a0 is 65536 + 34464 = 100000. The
// bytes are widened to unsigned before the shift, because a byte of 0x80 or more moved up by 24
// does not fit a signed int. Four bytes must be readable at p.
std::uint32_t BigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Checks what a decoder may let pass: every chunk's checksum, and that the image data is one
// zlib stream whose own checksum holds and that inflates to exactly the filtered rows.
TEST(PngTest, WrittenFileIsOneChecksummedStreamOfExactlyTheRows) {
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {
        {"a few rows", 5, 3},
        {"rows enough to be compressed in parts", 33, 131},
        {"a frame", 540, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.w) * c.h * 4);
        std::uint32_t state = 99;
        // The top four bits are all zero for about one byte in sixteen, and those bytes take a
        // random value.
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // Background with light here and there, as frames are.
            rgba[i] =
                (state >> 28) == 0 ? std::uint8_t(state >> 8) : std::uint8_t(i % 4 == 2 ? 34 : 0);
        }
        const std::string path = TempPath("stream.png");
        WritePng(path, c.w, c.h, rgba);
        const std::vector<std::uint8_t> file = ReadFile(path);
        // Removed before the assertions, since a failed one leaves the test at once and the file
        // would stay behind.
        std::filesystem::remove(path);
        ASSERT_GT(file.size(), 8u);
        std::vector<std::uint8_t> stream;
        std::vector<std::string> names;
        // The chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type,
        // the data and a 4-byte checksum, so it takes 12 bytes more than its length says.
        for (std::size_t at = 8; at + 12 <= file.size();) {
            const std::uint32_t length = BigEndian(&file[at]);
            // The length comes from the file, so it is checked before the data and the checksum
            // behind it are read.
            ASSERT_LE(at + 12 + length, file.size());
            const std::uint8_t* type = &file[at + 4];
            names.emplace_back(reinterpret_cast<const char*>(type), 4);
            // The checksum covers the type and the data but not the length field.
            const uLong crc = crc32(0, type, 4 + length);
            EXPECT_EQ(crc, BigEndian(&file[at + 8 + length])) << names.back();
            // The image data may be split over several chunks at any byte, so the pieces are
            // joined in file order before they are inflated.
            if (names.back() == "IDAT")
                stream.insert(stream.end(), type + 4, type + 4 + length);
            if (names.back() == "IHDR") {
                EXPECT_EQ(BigEndian(type + 4), std::uint32_t(c.w));
                EXPECT_EQ(BigEndian(type + 8), std::uint32_t(c.h));
            }
            at += 12 + length;
        }
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names.front(), "IHDR");
        EXPECT_EQ(names.back(), "IEND");
        const std::size_t rowBytes = static_cast<std::size_t>(c.w) * 4 + 1;
        // One byte more than the rows: a stream that holds more than them does not fit.
        std::vector<std::uint8_t> rows(rowBytes * c.h + 1);
        // Holds the room in the buffer on the way in and the bytes written on the way out. A
        // stream one byte too long still fits and fails the length check below; a longer one makes
        // uncompress return an error.
        uLongf rowsLength = static_cast<uLongf>(rows.size());
        ASSERT_EQ(
            uncompress(rows.data(), &rowsLength, stream.data(), static_cast<uLong>(stream.size())),
            Z_OK);
        ASSERT_EQ(rowsLength, rowBytes * c.h);
        // Undo the filters, so a row taken from the wrong row above shows.
        std::vector<std::uint8_t> decoded;
        // The row above the first one counts as zeros.
        std::vector<std::uint8_t> above(rowBytes - 1, 0);
        for (int y = 0; y < c.h; ++y) {
            const std::uint8_t* row = &rows[rowBytes * y];
            // The loop below can undo just these two filters, 0 (none) and 2 (difference from the
            // row above), so a writer that begins to use another needs a decoder for it here.
            ASSERT_TRUE(row[0] == 0 || row[0] == 2) << "filter of row " << y;
            // The row's pixels start at index 1, after the filter byte. The buffer can be updated
            // in place because a byte depends on nothing but the old value at its own position.
            // Sums wrap at 256: 10 stored under 250 gives 4.
            for (std::size_t i = 0; i + 1 < rowBytes; ++i)
                above[i] = static_cast<std::uint8_t>(row[i + 1] + (row[0] == 2 ? above[i] : 0));
            decoded.insert(decoded.end(), above.begin(), above.end());
        }
        EXPECT_EQ(decoded, rgba);
    }
}

TEST(PngTest, OtherColourTypesDecodeToRgba) {
    const Texture gray = ReadPng(kGray);
    // The extra parentheses keep the macro from taking the commas in the braces as separators
    // between its arguments.
    EXPECT_EQ(gray.rgba, (std::vector<std::uint8_t>{0x40, 0x40, 0x40, 255, 0xc0, 0xc0, 0xc0, 255}));
    const Texture palette = ReadPng(kPalette);
    EXPECT_EQ(palette.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
}

TEST(PngTest, MalformedBytesAreRefusedWithTheName) {
    auto expectRefused = [](const std::vector<std::uint8_t>& bytes, const std::string& why) {
        SCOPED_TRACE(why);
        try {
            ReadPng(bytes, "tex.png");
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("tex.png"), std::string::npos) << e.what();
        }
    };
    expectRefused({}, "empty");
    expectRefused({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG");
    // At four bytes a pixel the claimed size would take 40,000,000,000 bytes.
    expectRefused(kHuge, "too large");
    // Every cut before the end marker loses pixels (the 12-byte end chunk carries none).
    for (std::size_t n = 0; n < kPalette.size() - 12; ++n)
        expectRefused(std::vector<std::uint8_t>(kPalette.begin(),
                                                kPalette.begin() + static_cast<std::ptrdiff_t>(n)),
                      "prefix of " + std::to_string(n) + " bytes");
    std::vector<std::uint8_t> badCrc = kGray;
    // The header's checksum takes bytes 29 to 32: 8 of signature, 4 of length, 4 of type and 13 of
    // data come before it. Flipping all the bits of one byte is certain to change it.
    badCrc[30] ^= 0xff; // inside the header's checksum
    expectRefused(badCrc, "header checksum");
}

TEST(PngTest, WriteErrorsNameThePath) {
    const std::vector<std::uint8_t> pixel(64 * 64 * 4, 9);
    struct Case {
        std::string path;
        int w, h;
        std::size_t bytes;
    };
    // The byte count is given apart from the size so that the two can disagree: 2x2 needs 16 bytes
    // and gets 4. On Linux /dev/full opens normally and then refuses the data, so errors after
    // opening must be reported too.
    const Case cases[] = {
        {"/nonexistent-dir/frame.png", 1, 1, 4}, // cannot open
        {TempPath("short.png"), 2, 2, 4},        // too few bytes for the size
        {TempPath("zero.png"), 0, 1, 0},         // no pixels
        {"/dev/full", 64, 64, 64 * 64 * 4},      // no room for what is written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            WritePng(c.path, c.w, c.h, std::span(pixel.data(), c.bytes));
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        // Applies to the first path alone: rfind from position 0 tests for a prefix. /dev/full is
        // there before and after the call, so its existence says nothing.
        EXPECT_FALSE(std::filesystem::exists(c.path) && c.path.rfind("/nonexistent", 0) == 0);
    }
}

} // namespace
} // namespace wp
