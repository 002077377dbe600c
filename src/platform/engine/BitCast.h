// The bits of one trivially copyable value as another type of the same size: std::bit_cast,
// which not every standard library this builds with has yet (the compilers all have the
// builtin it is made of).
#pragma once

#include <type_traits>

namespace wp {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To BitCast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

} // namespace wp
