// What the page's reproducible run draws at. The stored "Drawing quality" setting is read
// by ReadStoredQuality, as the program reads it.
#pragma once

#include "render/QualityChoice.h"

#include <optional>

namespace wp {

// What a reproducible run draws at, as `wallpaper render --quality` does: the held step,
// and the best where the frame rate would choose (it has none to follow).
QualityChoice ReproducibleQuality(const std::optional<QualityChoice>& fromAddress);

} // namespace wp
