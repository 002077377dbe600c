// The engine's one seeded random generator (xoshiro128**), the same sequence on every
// platform for the same seed.
#pragma once

#include <array>
#include <cstdint>

namespace wp {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { SetSeed(seed); }
    void SetSeed(std::uint64_t seed);

    // An integer r with minInclusive <= r < maxExclusive; minInclusive when the range is
    // empty (max <= min).
    int Range(int minInclusive, int maxExclusive);
    // A float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    // A float in [0, 1].
    float value();
    std::uint32_t NextU32();

private:
    std::array<std::uint32_t, 4> s_{};
};

} // namespace wp
