// Half floats: every half comes back exactly, floats round to the nearest half (ties to
// even), and the four-lane forms give the same bits as one lane at a time.
#include "platform/engine/HalfFloat.h"

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace wp {
namespace {

bool IsNanHalf(Half h) {
    return (h & 0x7c00u) == 0x7c00u && (h & 0x03ffu) != 0;
}

// The value of a half worked out from its fields in double.
double Exact(Half h) {
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    const double sign = (h & 0x8000u) ? -1.0 : 1.0;
    if (exponent == 31)
        return mantissa ? std::nan("") : sign * std::numeric_limits<double>::infinity();
    return sign *
           (exponent ? std::ldexp(1024 + mantissa, exponent - 25) : std::ldexp(mantissa, -24));
}

TEST(HalfFloatTest, EveryHalfDecodesExactlyAndComesBack) {
    for (std::uint32_t bits = 0; bits <= 0xffffu; ++bits) {
        const auto h = static_cast<Half>(bits);
        const float f = FromHalf(h);
        if (IsNanHalf(h)) {
            EXPECT_TRUE(std::isnan(f)) << bits;
            EXPECT_TRUE(IsNanHalf(ToHalf(f))) << bits;
            continue;
        }
        ASSERT_EQ(static_cast<double>(f), Exact(h)) << bits;
        ASSERT_EQ(ToHalf(f), h) << bits;
    }
}

// Halfway between two neighbouring halves the even one wins; a float either side of
// halfway goes to its nearer half.
TEST(HalfFloatTest, FloatsRoundToTheNearestHalfTiesToEven) {
    for (std::uint32_t bits = 0; bits < 0x7bffu; ++bits) {
        const auto lo = static_cast<Half>(bits), hi = static_cast<Half>(bits + 1);
        const float middle = static_cast<float>((Exact(lo) + Exact(hi)) / 2); // exact in float
        ASSERT_EQ(ToHalf(middle), bits % 2 == 0 ? lo : hi) << bits;
        ASSERT_EQ(ToHalf(std::nextafter(middle, 0.0f)), lo) << bits;
        ASSERT_EQ(ToHalf(std::nextafter(middle, 1e9f)), hi) << bits;
        ASSERT_EQ(ToHalf(-middle), static_cast<Half>((bits % 2 == 0 ? lo : hi) | 0x8000u)) << bits;
    }
}

TEST(HalfFloatTest, EdgesOfTheRange) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        Half out;
    };
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {kHalfMax, 0x7bff},
        {65519.0f, 0x7bff},
        {65520.0f, 0x7c00},
        {1e10f, 0x7c00},
        {-1e10f, 0xfc00},
        {inf, 0x7c00},
        {-inf, 0xfc00},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {std::ldexp(3.0f, -26), 0x0001},
        {std::ldexp(1.0f, -30), 0x0000},
        {3e38f, 0x7c00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ToHalf(c.in), c.out);
    }
    EXPECT_TRUE(IsNanHalf(ToHalf(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(IsNanHalf(ToHalf(-std::numeric_limits<float>::quiet_NaN())));
}

// What a trail point may lose: a 2048th of its value from 2^-14 up, a fixed step below.
TEST(HalfFloatTest, RoundTripErrorIsBoundedAtEveryMagnitude) {
    for (int e = -30; e <= 15; ++e) {
        SCOPED_TRACE("2^" + std::to_string(e));
        for (int k = 0; k < 997; ++k) {
            const float f = std::ldexp(1.0f + static_cast<float>(k) / 997.0f, e);
            if (f > kHalfMax)
                break;
            const float back = FromHalf(ToHalf(f));
            const float bound = std::max(std::abs(f) / 2048.0f, std::ldexp(1.0f, -25));
            ASSERT_LE(std::abs(back - f), bound) << f;
            ASSERT_EQ(FromHalf(ToHalf(-f)), -back) << f;
        }
    }
}

TEST(HalfFloatTest, FourLanesMatchOneAtATime) {
    const float inf = std::numeric_limits<float>::infinity();
    const glm::vec4 inputs[] = {
        {0.0f, -0.0f, 1.0f, -1.5f},
        {kHalfMax, 65520.0f, -inf, inf},
        {1e-5f, -3e-8f, 6.1e-5f, 0.33333f},
        {1234.5f, -0.0999f, 7e4f, 2.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, 1e-9f, -65504.0f},
    };
    for (const glm::vec4& in : inputs) {
        const Half4 h = ToHalf4(in);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(in[c]);
            EXPECT_EQ(h[static_cast<std::size_t>(c)], ToHalf(in[c]));
            const float one = FromHalf(h[static_cast<std::size_t>(c)]);
            const float four = FromHalf4(h)[c];
            if (std::isnan(one))
                EXPECT_TRUE(std::isnan(four));
            else
                EXPECT_EQ(four, one);
        }
    }
}

// Three halves go straight into a trail line's slot: the bits of ToHalf, and not a byte
// past the third (the next slot's half is live data).
TEST(HalfFloatTest, ThreeLanesWriteExactlyTheirHalves) {
    const float inf = std::numeric_limits<float>::infinity();
    const glm::vec3 inputs[] = {
        {0.0f, -0.0f, 1.0f},      {kHalfMax, 65520.0f, -inf},  {1e-5f, -3e-8f, 6.1e-5f},
        {1234.5f, -0.0999f, 7e4f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f, -1e-9f},
    };
    for (const glm::vec3& in : inputs) {
        constexpr Half kUntouched = 0xa5a5;
        std::array<Half, 5> out;
        out.fill(kUntouched);
        ToHalf3(in.x, in.y, in.z, out.data() + 1);
        EXPECT_EQ(out[0], kUntouched);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(in[c]);
            EXPECT_EQ(out[static_cast<std::size_t>(c) + 1], ToHalf(in[c]));
        }
        EXPECT_EQ(out[4], kUntouched);
    }
}

} // namespace
} // namespace wp
