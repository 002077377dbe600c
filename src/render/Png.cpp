/*
 * Converts between RGBA8 pixels in memory and PNG files through libpng's simplified png_image
 * interface. Both directions zero a png_image, set its version and then let libpng do the work.
 * Failures become std::runtime_error, thrown only after the png_image and any open file have been
 * released.
 */
#include "render/Png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace wp {

namespace {
// No GL texture is larger, and it keeps a hostile header from asking for gigabytes.
constexpr png_uint_32 kMaxSidePx = 16384;
} // namespace

// The size is checked before the file is opened, so a mismatch leaves an existing file untouched.
// A 2x3 image must have exactly 24 bytes.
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

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // Frames are mostly plain background, which the fastest compression packs well too.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // A row stride of 0 means tightly packed rows, top row first. The result is only stored here,
    // because the file has to be closed before anything is thrown.
    const int ok = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr);
    const std::string message = image.message;
    png_image_free(&image);
    const bool flushed = std::fflush(file) == 0;
    // fclose may overwrite errno, so the flush's value is saved for the message below.
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!ok)
        throw std::runtime_error("cannot write PNG " + path + ": " + message);
    if (!flushed || !closed)
        throw std::runtime_error("cannot write PNG " + path + ": " +
                                 std::strerror(flushed ? errno : flushErrno));
}

Texture ReadPng(std::span<const std::uint8_t> bytes, std::string_view name) {
    auto fail = [&](const std::string& why) {
        return std::runtime_error("cannot read PNG " + std::string(name) + ": " + why);
    };
    // png_sig_cmp reads eight bytes, so the length has to be tested first.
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
    // Only the header has been read so far, so the limit applies before any pixel memory is
    // allocated. At the limit, 16384 x 16384 x 4 bytes is 1 GiB.
    if (image.width > kMaxSidePx || image.height > kMaxSidePx) {
        const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
        png_image_free(&image);
        throw fail(size + " is larger than " + std::to_string(kMaxSidePx) + " pixels a side");
    }
    // The format must be set before PNG_IMAGE_SIZE, which derives the byte count from it, and it
    // makes png_image_finish_read convert other colour types and depths to RGBA8.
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
