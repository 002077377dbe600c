// The 41 built-in trail gradients as fixed data: colour keys as bytes with their times,
// and the alpha envelope every entry shares. Standard library and engine colour types only.
#pragma once

#include "platform/engine/Gradient.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace wp {

class GradientCatalogue {
public:
    static constexpr std::size_t kEntryCount = 41;
    static constexpr std::size_t kMaxKeys = 8;

    // One colour key: opaque red, green, blue bytes and a time in 0..1. Every time is
    // k / 65535 for a whole k, kept as the float nearest its 7-digit decimal.
    struct Key {
        std::uint8_t r = 0, g = 0, b = 0;
        float time = 0;
    };
    struct Entry {
        std::uint8_t keyCount = 0; // 4..8
        std::array<Key, kMaxKeys> keys{};
    };

    // The colour keys of entry index, in increasing time; an index of kEntryCount or more
    // throws std::out_of_range.
    static std::span<const Key> Keys(std::size_t index);
    // Alpha 0 at 0, 1 at 0.03, 1 at 0.97, 0 at 1: trails fade in and out over 3 % of life.
    static std::span<const AlphaKey> AlphaEnvelope();
    // A name people can tell the entries apart by, after their colours ("Campfire", "Red to
    // blue"); an index of kEntryCount or more throws std::out_of_range.
    static std::string_view Name(std::size_t index);
    // Bytes divided by 255, alpha 1.
    static ColorKey ToColorKey(const Key& key);
};

} // namespace wp
