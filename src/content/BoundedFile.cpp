/*
 * Reads a regular file whole into a string and holds it to a bound twice: by its reported size
 * before opening, and by the bytes gathered while reading. Failures are thrown as
 * BoundedFileError, whose flag tells a broken bound from the other reasons.
 */
#include "content/BoundedFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace wp {

namespace fs = std::filesystem;

namespace {

const char* TypeName(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return "a directory";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::character:
    case fs::file_type::block:
        return "a device";
    case fs::file_type::socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// "16 MiB" for a bound of 16 << 20 bytes, "1000 bytes" for one that is not whole MiB.
std::string BoundText(std::uintmax_t bytes) {
    constexpr std::uintmax_t kMiB = 1u << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
}

} // namespace

std::string ReadBoundedFile(const fs::path& file, std::uintmax_t maxBytes) {
    std::error_code ec;
    // Follows links, so a link to a FIFO is refused as a FIFO, and before the open that would wait
    // for a writer.
    const fs::file_status status = fs::status(file, ec);
    if (ec)
        throw BoundedFileError("cannot open it: " + ec.message(), false);
    if (status.type() != fs::file_type::regular)
        throw BoundedFileError(std::string("it is ") + TypeName(status.type()) +
                                   ", not a regular file",
                               false);
    const auto tooLarge = [&] {
        return BoundedFileError("it holds more than " + BoundText(maxBytes) +
                                    ", the bound for this file",
                                true);
    };
    // A failed size query is ignored here, because the loop below keeps the bound by itself.
    if (const std::uintmax_t size = fs::file_size(file, ec); !ec && size > maxBytes)
        throw tooLarge();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw BoundedFileError(std::string("cannot open it: ") + std::strerror(errno), false);
    std::string bytes;
    char chunk[1 << 16];
    // The last read comes up short and ends the loop, but gcount still gives its bytes: 70000
    // bytes arrive as 65536 and 4464. At most one chunk is held beyond the bound.
    while (in) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > maxBytes) // it grew while it was read
            throw tooLarge();
    }
    // The fail bit is set at a normal end of file too, so only the bad bit means a read error.
    if (in.bad())
        throw BoundedFileError(std::string("cannot read it: ") + std::strerror(errno), false);
    return bytes;
}

} // namespace wp
