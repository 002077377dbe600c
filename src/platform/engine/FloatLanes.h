// Four floats in one register (the GCC and Clang vector extension: SSE2 on any x86-64, NEON
// on ARM) for the per-particle loops. Every lane does exactly the float operation the scalar
// code does, so a result never depends on which path computed it. Loads and stores assume no
// alignment.
#pragma once

#include "platform/engine/BitCast.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace wp::lanes {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16))); // also what a comparison gives

inline Float4 Load(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}
inline Float4 Load(const glm::vec4& v) {
    return Load(&v.x);
}
inline void Store(glm::vec4& out, Float4 v) {
    Store(&out.x, v);
}
// x, y, z with w = 0; never touches the float after the vector.
inline Float4 Load3(const glm::vec3& v) {
    using Float2 = float __attribute__((vector_size(8)));
    Float2 xy;
    std::memcpy(&xy, &v.x, sizeof xy);
    return __builtin_shufflevector(xy, Float2{v.z, 0.0f}, 0, 1, 2, 3);
}
inline void Store3(glm::vec3& out, Float4 v) {
    out = glm::vec3(v[0], v[1], v[2]);
}
inline Float4 Splat(float f) {
    return Float4{f, f, f, f};
}
// Whether any or every lane of a comparison is true (one instruction with SSE).
inline bool Any(Int4 mask) {
#if defined(__SSE__)
    return _mm_movemask_ps(BitCast<__m128>(mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}
inline bool All(Int4 mask) {
#if defined(__SSE__)
    return _mm_movemask_ps(BitCast<__m128>(mask)) == 0xf;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

} // namespace wp::lanes
