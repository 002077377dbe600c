// Colour types shared by the engine and the wallpaper. Standard library only.
#pragma once

#include <cstdint>

namespace wp {

// A colour of four floats, each 0..1.
struct RgbaF {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RgbaF&, const RgbaF&) = default;
};

// A colour of four bytes.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// Byte to float: each channel divided by 255 in single precision.
RgbaF ToRgbaF(Rgba8 c);
// Float to byte: clamp to 0..1, times 255 in single precision, truncated toward zero, so
// every byte survives the trip to float and back.
Rgba8 ToRgba8(RgbaF c);

RgbaF operator*(RgbaF x, RgbaF y);
RgbaF Lerp(RgbaF x, RgbaF y, float t);

} // namespace wp
