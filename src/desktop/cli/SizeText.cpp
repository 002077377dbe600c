/*
 * Splits the text at its first x and reads a whole number on each side, throwing one and the same
 * message for any mistake.
 */
#include "desktop/cli/SizeText.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

namespace wp {

glm::ivec2 ParseSizeText(std::string_view text) {
    const auto bad = [text] {
        return std::invalid_argument("size \"" + std::string(text) +
                                     "\": give WIDTHxHEIGHT in pixels, each from 1 to " +
                                     std::to_string(kMaxSidePx) + ", e.g. 1080x1920");
    };
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        throw bad();
    // Requiring a digit first rejects an empty side and a minus sign. The end check rejects
    // trailing text: "10x20x30" splits into "10" and "20x30", and the second part fails.
    const auto parse = [](std::string_view part, int& value) {
        if (part.empty() || !std::isdigit(static_cast<unsigned char>(part.front())))
            return false;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && end == part.data() + part.size() && value >= 1 &&
               value <= kMaxSidePx;
    };
    glm::ivec2 size{0, 0};
    if (!parse(text.substr(0, x), size.x) || !parse(text.substr(x + 1), size.y))
        throw bad();
    return size;
}

} // namespace wp
