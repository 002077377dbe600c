/*
 * Halves an RGBA8 image one level at a time in integer arithmetic; HalveRgba checks neither side,
 * so callers ask HalvesEvenly first, as an odd side above 1 would lose its last column or row.
 */
#include "render/MipChain.h"

#include <cstddef>

namespace wp {

namespace {

bool PowerOfTwo(int v) {
    // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4. Zero would pass that
    // test, hence v > 0.
    return v > 0 && (v & (v - 1)) == 0;
}

unsigned Mid(unsigned a, unsigned b) {
    return (a + b + 1) >> 1;
}

} // namespace

bool HalvesEvenly(int widthPx, int heightPx) {
    return PowerOfTwo(widthPx) && PowerOfTwo(heightPx);
}

void HalveRgba(const std::uint8_t* above, int widthPx, int heightPx,
               std::vector<std::uint8_t>& below) {
    const int w = widthPx > 1 ? widthPx / 2 : 1;
    const int h = heightPx > 1 ? heightPx / 2 : 1;
    // above must not point into below, whose storage may move here and is overwritten as the loops
    // run.
    below.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const std::size_t stride = static_cast<std::size_t>(widthPx) * 4;
    // A side of one texel takes the same texel twice, which leaves it as it is.
    const std::size_t nextColumn = widthPx > 1 ? 4 : 0;
    const std::size_t nextRow = heightPx > 1 ? stride : 0;
    std::uint8_t* out = below.data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* top = above + static_cast<std::size_t>(y) * 2 * nextRow;
        const std::uint8_t* bottom = top + nextRow;
        for (int x = 0; x < w; ++x) {
            const std::size_t left = static_cast<std::size_t>(x) * 2 * nextColumn;
            const std::size_t right = left + nextColumn;
            for (std::size_t c = 0; c < 4; ++c) {
                // Rounding twice differs from one average of four: 0, 1 over 0, 0 gives 1, then 1,
                // where a single rounding gives 0.
                const unsigned upper = Mid(top[left + c], top[right + c]);
                const unsigned lower = Mid(bottom[left + c], bottom[right + c]);
                *out++ = static_cast<std::uint8_t>(Mid(upper, lower));
            }
        }
    }
}

} // namespace wp
