// Reading a file that a user names, whole and within a bound: the scene, its shape and path
// files and textures, the events file. Standard library only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace wp {

class BoundedFileError : public std::runtime_error {
public:
    BoundedFileError(const std::string& reason, bool tooLarge)
        : std::runtime_error(reason), tooLarge_(tooLarge) {}
    bool tooLarge() const { return tooLarge_; } // else unreadable or not a regular file

private:
    bool tooLarge_;
};

// The bytes of file. Refuses what is not a regular file (a FIFO would block for ever, a
// device run on for ever) and a file holding more than maxBytes, before reading more than
// that. Throws BoundedFileError with the reason alone, e.g. "it is a FIFO, not a regular
// file" or "it holds more than 4 MiB, the bound for this file"; the caller names the file.
std::string ReadBoundedFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

} // namespace wp
