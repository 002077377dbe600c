// PNG output for the asset tools; deterministic bytes for deterministic pixels.
#include "Image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace wp::tools {

namespace {

// The clamp comes before the cast because 1.2 would otherwise become 306 and wrap to 50 in a byte.
// lround takes halves away from zero, so 0.5 gives 127.5 and then 128.
std::uint8_t ToByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// 3x5 glyphs for 0-9, one row per 3-bit mask, top row first.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Closes the file when WritePng leaves by an exception. On the normal path WritePng releases the
// pointer first and calls fclose itself, because a deleter cannot report a failed close.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng requires an error handler that does not return. The error pointer is the string WritePng
// registered; the message is copied into it before the jump lands at WritePng's setjmp, which
// turns it into an exception.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

// Takes the place of libpng's default handler, which prints warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

} // namespace

Image::Image(int width, int height)
    : width_(width), height_(height), rgba_(static_cast<std::size_t>(width) * height * 4, 0) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("image size must be positive");
    }
}

void Image::Set(int x, int y, float r, float g, float b, float a) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    // Rows are stored top first with 4 bytes per pixel; casting y first makes the whole index a
    // size_t calculation.
    std::uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = ToByte(r);
    p[1] = ToByte(g);
    p[2] = ToByte(b);
    p[3] = ToByte(a);
}

void Image::Fill(float r, float g, float b, float a) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Set(x, y, r, g, b, a);
        }
    }
}

// Each character takes 4 * scale pixels, three columns and a blank one, and a skipped minus sign
// still takes its place: at scale 3, -7 puts the 7 at x + 12. Clipping is left to Set, and a scale
// of zero or less draws nothing.
void Image::DrawNumber(int x, int y, int number, int scale, float r, float g, float b) {
    const std::string text = std::to_string(number);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            continue; // the minus sign is not drawn; the tools only label indices
        }
        const auto& glyph = kDigits[text[i] - '0'];
        const int left = x + static_cast<int>(i) * 4 * scale;
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Bit 2 is the left column. The second row of the 7 is 1, binary 001, so just its
                // right column is lit.
                if ((glyph[row] >> (2 - col) & 1) == 0) {
                    continue;
                }
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        Set(left + col * scale + dx, y + row * scale + dy, r, g, b, 1.0f);
                    }
                }
            }
        }
    }
}

void Image::WritePng(const std::filesystem::path& path) const {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot open " + path.string() + " for writing");
    }
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failed allocations, and the destroy call accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("out of memory writing " + path.string());
    }
    // These point straight into rgba_, one every width_ * 4 bytes, so no pixels are copied.
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        rows[static_cast<std::size_t>(y)] = &rgba_[static_cast<std::size_t>(y) * width_ * 4];
    }
    // libpng reports errors by longjmp; nothing with a destructor is created past this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + path.string() + ": " + error);
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The error flag must be read while the stream is still open. fclose flushes what is buffered,
    // so a full disk may show up just there, and release keeps FileCloser from closing the file a
    // second time.
    const bool failed = std::ferror(file.get()) != 0;
    if (std::fclose(file.release()) != 0 || failed) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace wp::tools
