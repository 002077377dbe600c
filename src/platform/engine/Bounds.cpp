/*
 * Grows boxes by going from centre and extents to corners, merging per axis and converting back; a
 * point counts as a box of zero extents.
 */
#include "platform/engine/Bounds.h"

#include <glm/common.hpp>

namespace wp {

Bounds Bounds::FromMinMax(const glm::vec3& min, const glm::vec3& max) {
    return {(min + max) * 0.5f, (max - min) * 0.5f};
}

void Bounds::Encapsulate(const Bounds& other) {
    *this = FromMinMax(glm::min(min(), other.min()), glm::max(max(), other.max()));
}

void Bounds::Encapsulate(const glm::vec3& point) {
    Encapsulate(Bounds{point, glm::vec3(0.0f)});
}

} // namespace wp
