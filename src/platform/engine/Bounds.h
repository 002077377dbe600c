// Axis-aligned box in world space, kept as centre and extents (half sizes). GLM only.
#pragma once

#include <glm/vec3.hpp>

namespace wp {

struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max);
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    glm::vec3 size() const { return extents * 2.0f; }

    // Grows to the smallest box that holds both this box and the other.
    void Encapsulate(const Bounds& other);
    void Encapsulate(const glm::vec3& point);

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

} // namespace wp
