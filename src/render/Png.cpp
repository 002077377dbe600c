#include "render/Png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace wp {

namespace {
// No GL texture is larger, and it keeps a hostile header from asking for gigabytes.
constexpr png_uint_32 kMaxSidePx = 16384;

struct EncodeError {
    char message[256] = "";
};

void OnEncodeError(png_structp png, png_const_charp message) {
    auto* error = static_cast<EncodeError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    png_longjmp(png, 1);
}

void OnEncodeWarning(png_structp, png_const_charp) {}

// libpng reports errors through longjmp, so nothing here has a destructor to skip.
bool Encode(std::FILE* file, png_uint_32 width, png_uint_32 height, const std::uint8_t* rgba,
            EncodeError* error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnEncodeError, OnEncodeWarning);
    if (!png) {
        std::snprintf(error->message, sizeof error->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error->message, sizeof error->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Frames are mostly plain background: taken from the row above, a row is mostly zeros,
    // which run-length matching packs faster and smaller than a general search.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, rgba + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw std::runtime_error("cannot write PNG " + path + ": " + std::to_string(rgba.size()) +
                                 " bytes are not a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " RGBA image");
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write PNG " + path + ": " + std::strerror(errno));

    EncodeError error;
    const bool ok = Encode(file, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                           rgba.data(), &error);
    const bool flushed = std::fflush(file) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!ok)
        throw std::runtime_error("cannot write PNG " + path + ": " + error.message);
    if (!flushed || !closed)
        throw std::runtime_error("cannot write PNG " + path + ": " +
                                 std::strerror(flushed ? errno : flushErrno));
}

Texture ReadPng(std::span<const std::uint8_t> bytes, std::string_view name) {
    auto fail = [&](const std::string& why) {
        return std::runtime_error("cannot read PNG " + std::string(name) + ": " + why);
    };
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        throw fail("not a PNG file");

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        const std::string message = image.message;
        png_image_free(&image);
        throw fail(message);
    }
    if (image.width > kMaxSidePx || image.height > kMaxSidePx) {
        const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
        png_image_free(&image);
        throw fail(size + " is larger than " + std::to_string(kMaxSidePx) + " pixels a side");
    }
    image.format = PNG_FORMAT_RGBA;
    Texture t;
    t.name = name;
    t.width = static_cast<int>(image.width);
    t.height = static_cast<int>(image.height);
    t.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, t.rgba.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw fail(message);
    }
    return t;
}

} // namespace wp
