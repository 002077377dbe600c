// Immediate-mode GUI requests: components ask for labels during the GUI pass and the
// renderer draws them afterwards.
#pragma once

#include "platform/engine/Color.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0; // pixels, origin top left
};

struct TextStyle {
    TextAnchor alignment = TextAnchor::UpperLeft;
    int fontSize = 12; // pixels
    RgbaF textColor{1, 1, 1, 1};
};

struct LabelRequest {
    ScreenRect rect;
    std::string text;
    TextStyle style;
};

class Gui {
public:
    void Label(const ScreenRect& rect, std::string_view text, const TextStyle& style);
    std::span<const LabelRequest> labels() const { return {labels_.data(), count_}; }
    // Engine: at the start of every GUI pass. Keeps the storage, so a steady readout
    // allocates nothing.
    void BeginPass() { count_ = 0; }

private:
    std::vector<LabelRequest> labels_;
    std::size_t count_ = 0;
};

} // namespace wp
