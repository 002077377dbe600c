// A Bezier spline of control points with in and out handles, evaluated in world space by
// arc length (uniform speed) from a table built when the points change.
#pragma once

#include "platform/engine/BitCast.h"
#include "platform/engine/Component.h"
#include "platform/engine/FloatLanes.h"
#include "platform/engine/SceneObject.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace wp {

struct BezierPoint {
    glm::vec3 position{0.0f};  // local space
    glm::vec3 handleIn{0.0f};  // offset from position
    glm::vec3 handleOut{0.0f}; // offset from position
    friend bool operator==(const BezierPoint&, const BezierPoint&) = default;
};

// Segment i runs from point i to point i + 1 as the cubic Bezier with control points
// p_i, p_i + handleOut_i, p_{i+1} + handleIn_{i+1}, p_{i+1}; a loop adds the segment from
// the last point back to the first.
//
// Queries are served from a table of kTableSize points spaced evenly in arc length, built
// lazily on the first query after the points or the loop flag change, and from a world
// space copy of it refreshed when the object's placement (or an ancestor's) changes. A
// query is then one table lerp: no search, no allocation.
class Spline : public Component {
    WP_COMPONENT(Spline)
public:
    // Points of the arc-length table. With 1024 points a lerp stays within about 1e-5 of
    // the curve's size on the default shapes; more only costs cache.
    static constexpr int kTableSize = 2048;
    // Sub-steps per segment when the table is built.
    static constexpr int kStepsPerSegment = 64;

    bool loop = false; // may be written directly; the next query notices

    const std::vector<BezierPoint>& points() const { return points_; }
    // Throws std::invalid_argument, keeping the current points, when a coordinate is not
    // finite.
    void SetPoints(std::vector<BezierPoint> points);
    void SetLoop(bool loop);
    int controlPointCount() const { return static_cast<int>(points_.size()); }

    // The point at normalised arc length t (0 start, 1 end; for a loop, 1 is back at the
    // start), in world space. t outside 0..1 is clamped, and a t that is not a number
    // counts as 0, so the result is always finite. A spline without points gives the
    // object's position, one with a single point that point. Throws std::invalid_argument
    // when points set through VisitFields are not finite.
    glm::vec3 GetPoint(float t) const;

    // The world points for many lookups in a row, such as one per particle in a frame: the
    // placement is checked once, when the view is taken, instead of at every point. Valid
    // until the spline or its object changes.
    class WorldPoints {
    public:
        glm::vec3 operator()(float t) const { return Lerp(table_, t); }
        // Many points in two halves, for a loop that does more with each point: Locate
        // works out where t[0] .. t[count - 1] fall in the table (count at most
        // kStepsAtOnce), four at a time, and PointAt(steps, k) reads the point at t[k], with
        // w = 1. Each is exactly the point operator() gives.
        static constexpr int kStepsAtOnce = 256;
        struct Steps {
            alignas(16) std::int32_t firstFloat[kStepsAtOnce]; // of the entry before t
            alignas(16) float weight[kStepsAtOnce];            // of the entry after it
        };
        void Locate(const float* t, int count, Steps& steps) const;
        lanes::Float4 PointAt(const Steps& steps, int k) const {
            using namespace lanes;
            // Four floats from an entry: its x, y, z and the next one's x, which the mask
            // drops. The world table's padding entry keeps the last read inside it.
            constexpr Int4 kXyz = {-1, -1, -1, 0};
            constexpr Int4 kOneInW = {0, 0, 0, 0x3f800000};
            const float* entry = &table_->x + steps.firstFloat[k];
            const Float4 p = Load(entry);
            const Float4 q = Load(entry + 3);
            const Float4 point = p + (q - p) * Splat(steps.weight[k]);
            return BitCast<Float4>((BitCast<Int4>(point) & kXyz) | kOneInW);
        }

    private:
        friend class Spline;
        // The table's first entry, held directly: a loop that writes other vec3 arrays
        // need not reload the vector's data pointer at every point.
        explicit WorldPoints(const std::vector<glm::vec3>& table) : table_(table.data()) {}
        const glm::vec3* table_;
    };
    WorldPoints GetWorldPoints() const { return WorldPoints(World()); }
    glm::vec3 GetLocalPoint(float t) const;
    // The unit direction of travel at t in world space, or zero where the spline has no
    // length (no points, one point, all points on one spot).
    glm::vec3 GetDirection(float t) const;
    float length() const; // local units

    // "loop" and "points". A visitor may write the points through the reference, so the
    // next query compares them with the ones the table was built from.
    void VisitFields(FieldVisitor& v) override;

private:
    static constexpr std::uint64_t kNoVersion = ~std::uint64_t{0};

    void RefreshLocal() const;
    void RefreshWorld(std::uint64_t version) const;
    void BuildTable() const;
    bool LocalStale() const { return pointsMaybeChanged_ || loop != builtLoop_; }
    // The world table, current for the object's placement.
    const std::vector<glm::vec3>& World() const {
        const std::uint64_t version = sceneObject().transformVersion();
        if (LocalStale() || version != worldVersion_) [[unlikely]]
            RefreshWorld(version);
        return world_;
    }
    // Where t falls in the table, in steps: within 0..kTableSize - 1.
    static float TableCoordinate(float t) {
        // Clamp written to become max and min: NaN fails the first test and becomes 0.
        t = t > 0.0f ? t : 0.0f;
        t = t < 1.0f ? t : 1.0f;
        return t * static_cast<float>(kTableSize - 1);
    }
    static glm::vec3 Lerp(const glm::vec3* table, float t) {
        const float f = TableCoordinate(t);
        // f is within 0..kTableSize - 1: the plain int conversion gives the same index as
        // an unsigned 64-bit one without its range test and branch.
        const int i = static_cast<int>(f);
        const float a = f - static_cast<float>(i);
        const glm::vec3& p = table[i];
        const glm::vec3& q = table[i + 1];
        return p + (q - p) * a;
    }

    std::vector<BezierPoint> points_;

    // The cache. Tables hold kTableSize + 1 entries: the last repeats the end so that a
    // lerp at t = 1 needs no special case. The world table has one more, so that four
    // floats read from any entry stay inside it.
    mutable bool pointsMaybeChanged_ = true;
    mutable bool builtLoop_ = false;
    mutable std::vector<BezierPoint> builtPoints_;
    mutable std::vector<glm::vec3> local_;
    mutable std::vector<glm::vec3> world_;
    mutable std::vector<double> lengths_; // build scratch, kept for its capacity
    mutable float length_ = 0.0f;
    mutable std::uint64_t worldVersion_ = kNoVersion;
};

// Inline: this is the particle follower's inner loop.
inline glm::vec3 Spline::GetPoint(float t) const {
    return Lerp(World().data(), t);
}

} // namespace wp
