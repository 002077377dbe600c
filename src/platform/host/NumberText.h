// Strict integer parsing of preference texts: no trailing junk, no silent truncation; and the
// trimming of white space around them. Standard library only.
#pragma once

#include <cstdint>
#include <string_view>

namespace wp {

// text without the white space (tab, line feed, vertical tab, form feed, carriage return,
// space) at its start and end.
std::string_view TrimSpace(std::string_view text);

// A decimal 32-bit integer: optional white space, an optional + or - sign, at least one
// digit, optional white space. Anything else, or a value outside the signed 32-bit range,
// throws std::invalid_argument naming the text.
std::int32_t ParseDecimalInt32(std::string_view text);

// Hexadecimal digits (either case) with optional surrounding white space, no sign and no
// prefix; up to eight significant digits, whose 32-bit pattern is the signed result.
// Text that is no hexadecimal number throws std::invalid_argument (a format error), more
// than eight significant digits std::out_of_range (an overflow); both name the text.
std::int32_t ParseHexInt32(std::string_view text);

} // namespace wp
