/*
 * Blends colours and alphas from sorted key lists, and resolves a colour setting to one colour
 * according to its mode. The constructor and SetKeys both leave two non-empty lists in time order,
 * and Blend relies on that when it reads the front and back keys and scans upwards.
 * Gradient::Evaluate runs Blend once per list, so colour and alpha keys need not share times.
 * ColorSetting::Evaluate builds on it for the gradient modes and uses opaque white where a
 * gradient is not set.
 */
#include "platform/engine/Gradient.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace wp {

Gradient::Gradient()
    : colorKeys_{{{1, 1, 1, 1}, 0.0f}, {{1, 1, 1, 1}, 1.0f}}, alphaKeys_{{1, 0}, {1, 1}} {}

void Gradient::SetKeys(std::span<const ColorKey> colorKeys, std::span<const AlphaKey> alphaKeys) {
    // Checked before either list is touched, so a throw leaves the old keys in place.
    if (colorKeys.size() > kMaxKeys || alphaKeys.size() > kMaxKeys) {
        throw std::invalid_argument(
            "a gradient takes at most 8 colour keys and 8 alpha keys, got " +
            std::to_string(colorKeys.size()) + " and " + std::to_string(alphaKeys.size()));
    }
    colorKeys_.assign(colorKeys.begin(), colorKeys.end());
    alphaKeys_.assign(alphaKeys.begin(), alphaKeys.end());
    if (colorKeys_.empty())
        colorKeys_.push_back({{1, 1, 1, 1}, 0.0f});
    if (alphaKeys_.empty())
        alphaKeys_.push_back({1.0f, 0.0f});
    // Stable, so two keys at one time keep the caller's order and form a hard step: Blend reaches
    // the first of them at that time and starts from the second just after it.
    std::stable_sort(colorKeys_.begin(), colorKeys_.end(),
                     [](const ColorKey& a, const ColorKey& b) { return a.time < b.time; });
    std::stable_sort(alphaKeys_.begin(), alphaKeys_.end(),
                     [](const AlphaKey& a, const AlphaKey& b) { return a.time < b.time; });
}

namespace {
// Index i of the first key with time >= t, and the blend factor from key i-1.
template <class Key, class Value, class Get>
Value Blend(const std::vector<Key>& keys, float t, Get get) {
    if (t <= keys.front().time)
        return get(keys.front());
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const float span = keys[i].time - keys[i - 1].time;
            // With keys at 0.2 and 0.6, t = 0.3 gives 0.1 / 0.4 = 0.25.
            const float f = span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f;
            const Value a = get(keys[i - 1]);
            const Value b = get(keys[i]);
            if constexpr (std::is_same_v<Value, float>) {
                return a + (b - a) * f;
            } else {
                return Lerp(a, b, f);
            }
        }
    }
    return get(keys.back());
}
} // namespace

RgbaF Gradient::Evaluate(float t) const {
    RgbaF c = Blend<ColorKey, RgbaF>(colorKeys_, t, [](const ColorKey& k) { return k.color; });
    // Replaces the alpha blended from the colour keys; the alpha keys alone decide it.
    c.a = Blend<AlphaKey, float>(alphaKeys_, t, [](const AlphaKey& k) { return k.alpha; });
    return c;
}

ColorSetting ColorSetting::FromColor(RgbaF c) {
    ColorSetting m;
    m.mode = GradientMode::Color;
    m.color = c;
    return m;
}

ColorSetting ColorSetting::FromGradient(Gradient g) {
    ColorSetting m;
    m.mode = GradientMode::Gradient;
    m.gradient = std::move(g);
    m.hasGradient = true;
    m.color = {0, 0, 0, 0};
    m.colorMin = {0, 0, 0, 0};
    return m;
}

RgbaF ColorSetting::Evaluate(float t, float random) const {
    switch (mode) {
    case GradientMode::Color:
        return color;
    case GradientMode::Gradient:
        return hasGradient ? gradient.Evaluate(t) : RgbaF{1, 1, 1, 1};
    case GradientMode::TwoColors:
        return Lerp(colorMin, color, random);
    case GradientMode::TwoGradients: {
        const RgbaF hi = hasGradient ? gradient.Evaluate(t) : RgbaF{1, 1, 1, 1};
        const RgbaF lo = hasGradientMin ? gradientMin.Evaluate(t) : RgbaF{1, 1, 1, 1};
        return Lerp(lo, hi, random);
    }
    case GradientMode::RandomColor:
        // The random factor is the place in the gradient here, so t has no effect on the colour.
        return hasGradient ? gradient.Evaluate(random) : RgbaF{1, 1, 1, 1};
    }
    return color;
}

} // namespace wp
