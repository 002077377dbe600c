#include "render/Png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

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

// A run of rows filtered and deflated as a raw stream of its own, so that the bands of one
// image are compressed on threads of their own and joined into the file's one zlib stream:
// every band but the last ends on a byte boundary without ending the stream. Each band
// starts with an empty window, which costs a few bytes at the seam and nothing else.
struct Band {
    std::size_t y0 = 0, y1 = 0;
    bool last = false;
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t outBytes = 0;
    uLong adler = 1;   // of the filtered bytes of this band alone
    uLong inBytes = 0; // how many there are
    bool ok = false;
};

void DeflateBand(const std::uint8_t* rgba, std::size_t stride, Band& band) {
    z_stream z{};
    // Frames are mostly plain background: taken from the row above, a row is mostly zeros,
    // which run-length matching packs faster and smaller than a general search.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
        return;
    const std::size_t rows = band.y1 - band.y0;
    // deflateBound counts on one call that finishes; the rows come a call each, then a flush.
    const uLong inBytes = static_cast<uLong>(rows * (stride + 1));
    const uLong bound = deflateBound(&z, inBytes) + (inBytes >> 8) + 64;
    band.out = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    z.next_out = band.out.get();
    z.avail_out = static_cast<uInt>(bound);
    std::vector<std::uint8_t> line(stride + 1);
    line[0] = PNG_FILTER_VALUE_UP;
    bool ok = true;
    for (std::size_t y = band.y0; y < band.y1 && ok; ++y) {
        const std::uint8_t* row = rgba + y * stride;
        if (y == 0) {
            std::memcpy(line.data() + 1, row, stride); // the row above the first is zeros
        } else {
            const std::uint8_t* above = row - stride;
            for (std::size_t i = 0; i < stride; ++i)
                line[i + 1] = static_cast<std::uint8_t>(row[i] - above[i]);
        }
        band.adler = adler32(band.adler, line.data(), static_cast<uInt>(line.size()));
        band.inBytes += static_cast<uLong>(line.size());
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        ok = deflate(&z, Z_NO_FLUSH) == Z_OK && z.avail_in == 0;
    }
    if (ok)
        ok = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH) == (band.last ? Z_STREAM_END : Z_OK);
    band.outBytes = bound - z.avail_out;
    band.ok = ok;
    deflateEnd(&z);
}

// libpng reports errors through longjmp, so nothing here has a destructor to skip; the
// bands are compressed before and only written here.
bool WriteChunks(std::FILE* file, png_uint_32 width, png_uint_32 height,
                 const std::vector<Band>& bands, const std::uint8_t trailer[4],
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
    png_write_info(png, info);
    // The zlib header: deflate with a 32 KiB window, the fastest level, no dictionary.
    static const std::uint8_t header[2] = {0x78, 0x01};
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), header, sizeof header);
    for (const Band& band : bands)
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), band.out.get(),
                        band.outBytes);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), trailer, 4);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Compresses in two bands at once when there are enough rows to be worth a thread: the
// machines this runs on have two cores or more, and a frame's PNG is the last step of a
// one-shot render.
bool Encode(std::FILE* file, png_uint_32 width, png_uint_32 height, const std::uint8_t* rgba,
            EncodeError* error) {
    constexpr png_uint_32 kRowsForTwoBands = 64;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<Band> bands(height >= kRowsForTwoBands ? 2 : 1);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        bands[i].y0 = height * i / bands.size();
        bands[i].y1 = height * (i + 1) / bands.size();
    }
    bands.back().last = true;
    {
        std::optional<std::jthread> second;
        if (bands.size() > 1)
            second.emplace([&] { DeflateBand(rgba, stride, bands[1]); });
        DeflateBand(rgba, stride, bands[0]);
    }
    uLong adler = 1;
    for (const Band& band : bands) {
        if (!band.ok) {
            std::snprintf(error->message, sizeof error->message, "compression failed");
            return false;
        }
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.inBytes));
    }
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
        static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    return WriteChunks(file, width, height, bands, trailer, error);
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
