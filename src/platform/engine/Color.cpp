/*
 * Converts colours between bytes and floats and combines float colours channel by channel, alpha
 * included. Neither the product nor Lerp clamps, so values may leave 0..1 until ToRgba8 limits
 * them.
 */
#include "platform/engine/Color.h"

#include <algorithm>

namespace wp {

namespace {
float ByteToFloat(std::uint8_t v) {
    return static_cast<float>(v) / 255.0f;
}
std::uint8_t FloatToByte(float v) {
    // NaN compares false both ways and lands on 0.
    const float c = v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
    // The cast truncates: 0.5 becomes 127.5 and then 127.
    return static_cast<std::uint8_t>(c * 255.0f);
}
} // namespace

RgbaF ToRgbaF(Rgba8 c) {
    return {ByteToFloat(c.r), ByteToFloat(c.g), ByteToFloat(c.b), ByteToFloat(c.a)};
}
Rgba8 ToRgba8(RgbaF c) {
    return {FloatToByte(c.r), FloatToByte(c.g), FloatToByte(c.b), FloatToByte(c.a)};
}

RgbaF operator*(RgbaF x, RgbaF y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
RgbaF Lerp(RgbaF x, RgbaF y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

} // namespace wp
