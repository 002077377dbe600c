// The error a malformed preference file raises: where it went wrong and why.
// Standard library only.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace wp {

class PreferenceFormatError : public std::runtime_error {
public:
    // line and column count from 1; offset is the byte offset into the text.
    PreferenceFormatError(std::size_t line, std::size_t column, std::size_t offset,
                          const std::string& reason)
        : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                             ": " + reason),
          line_(line), column_(column), offset_(offset), reason_(reason) {}

    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }
    std::size_t offset() const { return offset_; }
    const std::string& reason() const { return reason_; }

private:
    std::size_t line_;
    std::size_t column_;
    std::size_t offset_;
    std::string reason_;
};

} // namespace wp
