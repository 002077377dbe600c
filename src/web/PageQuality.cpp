/*
 * Replaces an absent or automatic quality choice with Best.
 */
#include "web/PageQuality.h"

namespace wp {

QualityChoice ReproducibleQuality(const std::optional<QualityChoice>& fromAddress) {
    // The empty test must come before the dereference.
    if (!fromAddress || fromAddress->mode == QualityChoice::Mode::Automatic)
        return QualityChoice{QualityChoice::Mode::Best};
    return *fromAddress;
}

} // namespace wp
