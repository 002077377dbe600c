#include "render/Png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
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

// out = row - above, byte by byte (modulo 256), sixteen bytes at a time: written byte by
// byte the compiler must assume out may overlap the rows and keeps it one byte a step, a
// quarter of a frame's PNG time.
void SubtractRow(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above,
                 std::size_t n) {
    using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes16 a, b;
        std::memcpy(&a, row + i, 16);
        std::memcpy(&b, above + i, 16);
        const Bytes16 d = a - b;
        std::memcpy(out + i, &d, 16);
    }
    for (; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

// A run of rows filtered and deflated as a raw stream of its own, so that the bands of one
// image are compressed on threads of their own and joined into the file's one zlib stream:
// every band but the last ends on a byte boundary without ending the stream. Each band
// starts with an empty window, which costs a few bytes at the seam and nothing else.
class Band {
public:
    Band(std::size_t stride, std::size_t rows, bool last) : stride_(stride), last_(last) {
        // Frames are mostly plain background: taken from the row above, a row is mostly
        // zeros, which run-length matching packs faster and smaller than a general search.
        // (Its matches are a byte back, so a smaller state only shrinks its blocks.)
        if (deflateInit2(&z_, 1, Z_DEFLATED, -15, 7, Z_RLE) != Z_OK)
            return;
        open_ = true;
        // deflateBound counts on one call that finishes; the rows come a call each, then a
        // flush. Pages past what is written are never touched.
        const uLong inBytes = static_cast<uLong>(rows * (stride + 1));
        const uLong bound = deflateBound(&z_, inBytes) + (inBytes >> 8) + 64;
        out_.reset(new std::uint8_t[bound]); // left uninitialised: deflate writes it
        z_.next_out = out_.get();
        z_.avail_out = static_cast<uInt>(bound);
        line_.resize(stride + 1);
        line_[0] = PNG_FILTER_VALUE_UP;
        ok_ = true;
    }
    ~Band() {
        if (open_)
            deflateEnd(&z_);
    }
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    // above is the image's row before this one, nullptr for the first (as if zeros).
    void Add(const std::uint8_t* row, const std::uint8_t* above) {
        if (!ok_)
            return;
        if (above == nullptr)
            std::memcpy(line_.data() + 1, row, stride_);
        else
            SubtractRow(line_.data() + 1, row, above, stride_);
        adler_ = adler32(adler_, line_.data(), static_cast<uInt>(line_.size()));
        inBytes_ += static_cast<uLong>(line_.size());
        z_.next_in = line_.data();
        z_.avail_in = static_cast<uInt>(line_.size());
        ok_ = deflate(&z_, Z_NO_FLUSH) == Z_OK && z_.avail_in == 0;
    }

    void Finish() {
        if (ok_)
            ok_ = deflate(&z_, last_ ? Z_FINISH : Z_SYNC_FLUSH) == (last_ ? Z_STREAM_END : Z_OK);
    }

    bool ok() const { return ok_; }
    const std::uint8_t* bytes() const { return out_.get(); }
    std::size_t size() const { return static_cast<std::size_t>(z_.next_out - out_.get()); }
    uLong adler() const { return adler_; }     // of the filtered bytes of this band alone
    uLong inBytes() const { return inBytes_; } // how many there are

private:
    std::size_t stride_;
    bool last_;
    z_stream z_{};
    bool open_ = false, ok_ = false;
    std::unique_ptr<std::uint8_t[]> out_;
    std::vector<std::uint8_t> line_;
    uLong adler_ = 1, inBytes_ = 0;
};

// libpng reports errors through longjmp, so nothing here has a destructor to skip; the
// bands are compressed before and only written here.
bool WriteChunks(std::FILE* file, png_uint_32 width, png_uint_32 height, const Band* const* bands,
                 int bandCount, EncodeError* error) {
    uLong adler = 1;
    for (int i = 0; i < bandCount; ++i) {
        if (!bands[i]->ok()) {
            std::snprintf(error->message, sizeof error->message, "compression failed");
            return false;
        }
        adler =
            adler32_combine(adler, bands[i]->adler(), static_cast<z_off_t>(bands[i]->inBytes()));
    }
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
        static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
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
    const auto idat = reinterpret_cast<png_const_bytep>("IDAT");
    png_write_chunk(png, idat, header, sizeof header);
    for (int i = 0; i < bandCount; ++i)
        png_write_chunk(png, idat, bands[i]->bytes(), bands[i]->size());
    png_write_chunk(png, idat, trailer, sizeof trailer);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Joins a thread when its scope ends, however it ends.
struct JoinOnExit {
    std::thread& thread;
    ~JoinOnExit() {
        if (thread.joinable())
            thread.join();
    }
};

// Images of this many rows or more are compressed in two bands at once, the top half on a
// thread of its own: the machines this runs on have two cores or more, and a frame's PNG is
// the last step of a one-shot render.
constexpr png_uint_32 kRowsForTwoBands = 64;

bool Encode(std::FILE* file, png_uint_32 width, png_uint_32 height, const std::uint8_t* rgba,
            EncodeError* error) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t split = height >= kRowsForTwoBands ? height / 2 : 0;
    const auto row = [&](std::size_t y) { return rgba + y * stride; };
    Band top(stride, split, false);
    Band bottom(stride, height - split, true);
    {
        const auto encodeTop = [&] {
            for (std::size_t y = 0; y < split; ++y)
                top.Add(row(y), y > 0 ? row(y - 1) : nullptr);
            top.Finish();
        };
        std::thread worker;
        if (split > 0) {
            try {
                worker = std::thread(encodeTop);
            } catch (const std::system_error&) {
                encodeTop(); // no threads here (a browser without them): the same bands in turn
            }
        }
        const JoinOnExit join{worker};
        for (std::size_t y = split; y < height; ++y)
            bottom.Add(row(y), y > 0 ? row(y - 1) : nullptr);
        bottom.Finish();
    }
    const Band* bands[2] = {&top, &bottom};
    return split > 0 ? WriteChunks(file, width, height, bands, 2, error)
                     : WriteChunks(file, width, height, bands + 1, 1, error);
}

std::runtime_error ReadError(std::string_view name, const std::string& why) {
    return std::runtime_error("cannot read PNG " + std::string(name) + ": " + why);
}

// Reads the header into image (freed by the caller) and the texture's name and size.
Texture BeginRead(png_image& image, std::span<const std::uint8_t> bytes, std::string_view name) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        throw ReadError(name, "not a PNG file");
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        const std::string message = image.message;
        png_image_free(&image);
        throw ReadError(name, message);
    }
    if (image.width > kMaxSidePx || image.height > kMaxSidePx) {
        const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
        png_image_free(&image);
        throw ReadError(name,
                        size + " is larger than " + std::to_string(kMaxSidePx) + " pixels a side");
    }
    Texture t;
    t.name = name;
    t.width = static_cast<int>(image.width);
    t.height = static_cast<int>(image.height);
    return t;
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

Texture ReadPngHeader(std::span<const std::uint8_t> bytes, std::string_view name) {
    png_image image;
    Texture t = BeginRead(image, bytes, name);
    png_image_free(&image);
    return t;
}

Texture ReadPng(std::span<const std::uint8_t> bytes, std::string_view name) {
    png_image image;
    Texture t = BeginRead(image, bytes, name);
    image.format = PNG_FORMAT_RGBA;
    t.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, t.rgba.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw ReadError(name, message);
    }
    return t;
}

} // namespace wp
