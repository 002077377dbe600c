/*
 * Collects label requests in slots that are reused from pass to pass, and turns device
 * orientations into names. BeginPass resets only the count, so Label overwrites old slots, string
 * storage included, before it grows the list.
 */
#include "platform/engine/Gui.h"
#include "platform/engine/Screen.h"

namespace wp {

void Gui::Label(const ScreenRect& rect, std::string_view text, const TextStyle& style) {
    if (count_ == labels_.size())
        labels_.emplace_back();
    LabelRequest& r = labels_[count_++];
    r.rect = rect;
    r.text.assign(text);
    r.style = style;
}

const char* DeviceOrientationName(DeviceOrientation o) {
    switch (o) {
    case DeviceOrientation::Unknown:
        return "Unknown";
    case DeviceOrientation::Portrait:
        return "Portrait";
    case DeviceOrientation::PortraitUpsideDown:
        return "PortraitUpsideDown";
    case DeviceOrientation::LandscapeLeft:
        return "LandscapeLeft";
    case DeviceOrientation::LandscapeRight:
        return "LandscapeRight";
    case DeviceOrientation::FaceUp:
        return "FaceUp";
    case DeviceOrientation::FaceDown:
        return "FaceDown";
    }
    // Reached only by a value outside the enumerators.
    return "Unknown";
}

} // namespace wp
