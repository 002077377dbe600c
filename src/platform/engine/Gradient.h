// Colour gradients as the trails use them: up to eight colour keys and eight alpha keys,
// blended linearly; and the colour setting that picks a colour or gradient by mode.
#pragma once

#include "platform/engine/Color.h"

#include <span>
#include <vector>

namespace wp {

struct ColorKey {
    RgbaF color;
    float time = 0; // 0..1
    friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

struct AlphaKey {
    float alpha = 1;
    float time = 0; // 0..1
    friend bool operator==(const AlphaKey&, const AlphaKey&) = default;
};

class Gradient {
public:
    static constexpr std::size_t kMaxKeys = 8;

    // A new gradient: white, opaque, from 0 to 1.
    Gradient();

    // Replaces the keys. More than eight keys of either kind is an error
    // (std::invalid_argument) and leaves the gradient unchanged. Keys are kept sorted by
    // time (stable); an empty list keeps a single white or opaque key.
    void SetKeys(std::span<const ColorKey> colorKeys, std::span<const AlphaKey> alphaKeys);

    const std::vector<ColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<AlphaKey>& alphaKeys() const { return alphaKeys_; }

    // Linear blend between neighbouring keys; before the first key the first value
    // holds, after the last the last one.
    RgbaF Evaluate(float t) const;

    friend bool operator==(const Gradient&, const Gradient&) = default;

private:
    std::vector<ColorKey> colorKeys_;
    std::vector<AlphaKey> alphaKeys_;
};

enum class GradientMode { Color, Gradient, TwoColors, TwoGradients, RandomColor };

// A colour setting: a constant colour, a gradient, or a random choice between two.
struct ColorSetting {
    GradientMode mode = GradientMode::Color;
    Gradient gradient;    // the gradient (or the upper one in two-gradient mode)
    Gradient gradientMin; // the lower gradient in two-gradient mode
    bool hasGradient = false;
    bool hasGradientMin = false;
    RgbaF color{1, 1, 1, 1};    // the constant colour (or the upper one)
    RgbaF colorMin{1, 1, 1, 1}; // the lower constant colour

    static ColorSetting FromColor(RgbaF c);
    static ColorSetting FromGradient(Gradient g);

    // The colour at t for a particle whose random blend factor is `random` (0..1).
    RgbaF Evaluate(float t, float random = 0.0f) const;

    friend bool operator==(const ColorSetting&, const ColorSetting&) = default;
};

} // namespace wp
