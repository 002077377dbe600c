// The drawing quality the page's user chose: the stored "Drawing quality" setting, read as
// the program reads it, or the address's hold for this load. Standard library, the
// preference key table and the choice's names only, so it is tested like any library.
#pragma once

#include "platform/host/PreferenceStore.h"
#include "render/QualityChoice.h"

#include <optional>
#include <string>

namespace wp {

struct StoredQuality {
    QualityChoice choice; // automatic when the stored value cannot be read
    std::string problem;  // why the stored value was not used; "" when it was
};

// The stored setting's choice; a value that is no choice draws automatically, saying why.
StoredQuality ReadStoredQuality(PreferenceStore& store);

// What a reproducible run draws at, as `wallpaper render --quality` does: the held step,
// and the best where the frame rate would choose (it has none to follow).
QualityChoice ReproducibleQuality(const std::optional<QualityChoice>& fromAddress);

} // namespace wp
