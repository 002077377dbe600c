// IEEE 754 half floats (binary16) from and to floats, rounding to nearest even, exact for
// every half, with infinities, NaN and subnormals. Integer code (four lanes at once with
// SSE2 where there is SSE2): the half conversion instructions are not on every target.
#pragma once

#include "platform/engine/BitCast.h"
#include "platform/engine/FloatLanes.h"

#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wp {

using Half = std::uint16_t;
using Half4 = std::array<Half, 4>;

constexpr float kHalfMax = 65504.0f; // the largest finite half

// The nearest half to f (ties to even); beyond kHalfMax's rounding range, infinity; NaN
// stays NaN.
inline Half ToHalf(float f) {
    const std::uint32_t bits = BitCast<std::uint32_t>(f);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::uint32_t a = bits & 0x7fffffffu;
    // Normal halves: rebias the exponent and round the 13 dropped bits to nearest even
    // (a carry out of the mantissa lands in the exponent, up to infinity).
    const std::uint32_t normal = (a + 0xc8000fffu + ((a >> 13) & 1u)) >> 13;
    // Subnormal halves: adding 0.5 lines the ten kept bits up at the bottom of the
    // float's mantissa, and the float addition rounds them to nearest even.
    const std::uint32_t sub =
        BitCast<std::uint32_t>(BitCast<float>(a) + 0.5f) - 0x3f000000u;
    const std::uint32_t special = a > 0x7f800000u ? 0x7e00u : 0x7c00u; // NaN, infinity
    std::uint32_t h = a < 0x38800000u ? sub : normal;
    h = a >= 0x47800000u ? special : h;
    return static_cast<Half>(h | sign);
}

// The float equal to h.
inline float FromHalf(Half h) {
    const std::uint32_t magnitude = static_cast<std::uint32_t>(h & 0x7fffu) << 13;
    const std::uint32_t exponent = magnitude & 0x0f800000u;
    const std::uint32_t normal = magnitude + 0x38000000u;
    // Infinity and NaN keep an all-ones exponent.
    const std::uint32_t special = normal + 0x38000000u;
    // Zero and subnormals: scale the mantissa as a float.
    const std::uint32_t sub = BitCast<std::uint32_t>(
        BitCast<float>(normal + 0x00800000u) - BitCast<float>(0x38800000u));
    std::uint32_t f = exponent == 0 ? sub : normal;
    f = exponent == 0x0f800000u ? special : f;
    return BitCast<float>(f | (static_cast<std::uint32_t>(h & 0x8000u) << 16));
}

#if defined(__SSE2__)
namespace half_detail {
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i I(std::uint32_t v) {
    return _mm_set1_epi32(static_cast<int>(v));
}
} // namespace half_detail
#endif

#if defined(__SSE2__)
namespace half_detail {
// ToHalf of each lane, packed into the low four 16-bit lanes.
inline __m128i PackHalves(__m128 values) {
    const __m128i bits = _mm_castps_si128(values);
    const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), I(0x8000u));
    const __m128i a = _mm_and_si128(bits, I(0x7fffffffu));
    const __m128i odd = _mm_and_si128(_mm_srli_epi32(a, 13), I(1u));
    const __m128i normal = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(a, I(0xc8000fffu)), odd), 13);
    const __m128i sub = _mm_sub_epi32(
        _mm_castps_si128(_mm_add_ps(_mm_castsi128_ps(a), _mm_set1_ps(0.5f))), I(0x3f000000u));
    // a has no sign bit, so the signed comparisons compare magnitudes.
    const __m128i special = Select(_mm_cmpgt_epi32(a, I(0x7f800000u)), I(0x7e00u), I(0x7c00u));
    __m128i h = Select(_mm_cmplt_epi32(a, I(0x38800000u)), sub, normal);
    h = Select(_mm_cmpgt_epi32(a, I(0x477fffffu)), special, h);
    h = _mm_or_si128(h, sign);
    // Sign-extend the low 16 bits so the saturating pack keeps them as they are.
    h = _mm_srai_epi32(_mm_slli_epi32(h, 16), 16);
    return _mm_packs_epi32(h, h);
}
} // namespace half_detail
#endif

// ToHalf of each value; the same bits.
inline Half4 ToHalf4(float x, float y, float z, float w) {
#if defined(__SSE2__)
    Half4 out;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.data()),
                     half_detail::PackHalves(_mm_set_ps(w, z, y, x)));
    return out;
#else
    return {ToHalf(x), ToHalf(y), ToHalf(z), ToHalf(w)};
#endif
}

// ToHalf of lanes 0..2 into out[0..2], straight from the register where there is SSE2.
inline void ToHalf3(lanes::Float4 xyz, Half* out) {
#if defined(__SSE2__)
    const __m128i h = half_detail::PackHalves(BitCast<__m128>(xyz));
    const auto xy = static_cast<std::uint32_t>(_mm_cvtsi128_si32(h));
    std::memcpy(out, &xy, sizeof xy);
    out[2] = static_cast<Half>(_mm_extract_epi16(h, 2));
#else
    out[0] = ToHalf(xyz[0]);
    out[1] = ToHalf(xyz[1]);
    out[2] = ToHalf(xyz[2]);
#endif
}

inline void ToHalf3(float x, float y, float z, Half* out) {
    ToHalf3(lanes::Float4{x, y, z, 0.0f}, out);
}

inline Half4 ToHalf4(const glm::vec4& v) {
    return ToHalf4(v.x, v.y, v.z, v.w);
}

// FromHalf of each lane.
inline glm::vec4 FromHalf4(const Half4& in) {
#if defined(__SSE2__)
    using half_detail::I;
    using half_detail::Select;
    const __m128i h = _mm_unpacklo_epi16(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.data())), _mm_setzero_si128());
    const __m128i magnitude = _mm_slli_epi32(_mm_and_si128(h, I(0x7fffu)), 13);
    const __m128i exponent = _mm_and_si128(magnitude, I(0x0f800000u));
    const __m128i normal = _mm_add_epi32(magnitude, I(0x38000000u));
    const __m128i special = _mm_add_epi32(normal, I(0x38000000u));
    const __m128i sub = _mm_castps_si128(_mm_sub_ps(
        _mm_castsi128_ps(_mm_add_epi32(normal, I(0x00800000u))), _mm_castsi128_ps(I(0x38800000u))));
    __m128i f = Select(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()), sub, normal);
    f = Select(_mm_cmpeq_epi32(exponent, I(0x0f800000u)), special, f);
    f = _mm_or_si128(f, _mm_slli_epi32(_mm_and_si128(h, I(0x8000u)), 16));
    glm::vec4 out;
    _mm_storeu_ps(&out.x, _mm_castsi128_ps(f));
    return out;
#else
    return {FromHalf(in[0]), FromHalf(in[1]), FromHalf(in[2]), FromHalf(in[3])};
#endif
}

} // namespace wp
