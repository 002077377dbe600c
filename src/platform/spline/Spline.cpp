#include "platform/spline/Spline.h"

#include "platform/engine/Assert.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/FloatLanes.h"
#include "platform/engine/SceneObject.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace wp {
namespace {

constexpr float kLastIndex = static_cast<float>(Spline::kTableSize - 1);

// The four control points of one segment.
struct Cubic {
    glm::dvec3 p0, p1, p2, p3;

    glm::dvec3 At(double u) const {
        const double v = 1.0 - u;
        return v * v * v * p0 + 3.0 * v * v * u * p1 + 3.0 * v * u * u * p2 + u * u * u * p3;
    }
    double SpeedAt(double u) const {
        const double v = 1.0 - u;
        return glm::length(3.0 * v * v * (p1 - p0) + 6.0 * v * u * (p2 - p1) +
                           3.0 * u * u * (p3 - p2));
    }
    // Arc length over [a, b] by three-point Gauss-Legendre: exact for the smooth speed of
    // a sub-step far beyond what the table can show.
    double LengthOver(double a, double b) const {
        constexpr double kNode = 0.7745966692414834; // sqrt(3/5)
        const double mid = 0.5 * (a + b);
        const double half = 0.5 * (b - a);
        return half * (5.0 / 9.0 * SpeedAt(mid - kNode * half) + 8.0 / 9.0 * SpeedAt(mid) +
                       5.0 / 9.0 * SpeedAt(mid + kNode * half));
    }
};

Cubic SegmentOf(const std::vector<BezierPoint>& pts, std::size_t i) {
    const BezierPoint& a = pts[i];
    const BezierPoint& b = pts[(i + 1) % pts.size()];
    return {glm::dvec3(a.position), glm::dvec3(a.position + a.handleOut),
            glm::dvec3(b.position + b.handleIn), glm::dvec3(b.position)};
}

bool IsFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Index of the first control point with a coordinate that is not finite, or -1.
int FirstNonFinite(const std::vector<BezierPoint>& pts) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const BezierPoint& p = pts[i];
        if (!IsFinite(p.position) || !IsFinite(p.handleIn) || !IsFinite(p.handleOut))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

void Spline::SetPoints(std::vector<BezierPoint> points) {
    if (const int bad = FirstNonFinite(points); bad >= 0)
        throw std::invalid_argument("spline control point " + std::to_string(bad) +
                                    " has a coordinate that is not finite");
    points_ = std::move(points);
    pointsMaybeChanged_ = true;
}

void Spline::SetLoop(bool value) {
    loop = value; // compared with the built flag on the next query
}

void Spline::WorldPoints::Locate(const float* __restrict t, int count,
                                 Steps& __restrict steps) const {
    using namespace lanes;
    WP_ASSERT(count <= kStepsAtOnce);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        // TableCoordinate, lane by lane.
        Float4 v = Load(t + k);
        v = v > 0.0f ? v : Splat(0.0f);
        v = v < 1.0f ? v : Splat(1.0f);
        const Float4 f = v * kLastIndex;
        const Int4 i = __builtin_convertvector(f, Int4);
        const Int4 floats = i + (i << 1);
        std::memcpy(steps.firstFloat + k, &floats, sizeof floats);
        Store(steps.weight + k, f - __builtin_convertvector(i, Float4));
    }
    for (; k < count; ++k) {
        const float f = TableCoordinate(t[k]);
        const int i = static_cast<int>(f);
        steps.firstFloat[k] = 3 * i;
        steps.weight[k] = f - static_cast<float>(i);
    }
}

glm::vec3 Spline::GetLocalPoint(float t) const {
    if (LocalStale()) [[unlikely]]
        RefreshLocal();
    return Lerp(local_.data(), t);
}

glm::vec3 Spline::GetDirection(float t) const {
    const std::vector<glm::vec3>& table = World();
    // The chord of the table step under t; the padded last entry has no length, so the
    // step at t = 1 is the one before it.
    t = t > 0.0f ? t : 0.0f;
    t = t < 1.0f ? t : 1.0f;
    const auto i = std::min(static_cast<std::size_t>(t * kLastIndex), std::size_t{kTableSize - 2});
    const glm::vec3 d = table[i + 1] - table[i];
    const float len = glm::length(d);
    return len > 0.0f ? d / len : glm::vec3(0.0f);
}

float Spline::length() const {
    if (LocalStale())
        RefreshLocal();
    return length_;
}

void Spline::VisitFields(FieldVisitor& v) {
    v.Visit("loop", loop);
    v.Visit("points", points_);
    pointsMaybeChanged_ = true;
}

void Spline::RefreshLocal() const {
    if (pointsMaybeChanged_ && points_ == builtPoints_ && loop == builtLoop_ && !local_.empty()) {
        // Visited but not changed (a state dump, for one): the table still holds.
        pointsMaybeChanged_ = false;
        return;
    }
    if (const int bad = FirstNonFinite(points_); bad >= 0)
        throw std::invalid_argument("spline on '" + sceneObject().name() + "': control point " +
                                    std::to_string(bad) + " has a coordinate that is not finite");
    BuildTable();
    builtPoints_ = points_;
    builtLoop_ = loop;
    pointsMaybeChanged_ = false;
    worldVersion_ = kNoVersion;
}

void Spline::RefreshWorld(std::uint64_t version) const {
    if (LocalStale())
        RefreshLocal();
    const glm::mat4 m = sceneObject().localToWorld();
    world_.resize(local_.size() + 1);
    for (std::size_t i = 0; i < local_.size(); ++i)
        world_[i] = glm::vec3(m * glm::vec4(local_[i], 1.0f));
    world_.back() = world_[local_.size() - 1];
    worldVersion_ = version;
}

void Spline::BuildTable() const {
    local_.resize(kTableSize + 1);
    const std::size_t n = points_.size();
    if (n < 2) {
        // No curve: every t gives the one point (or the local origin, the object's place).
        const glm::vec3 p = n == 1 ? points_[0].position : glm::vec3(0.0f);
        std::fill(local_.begin(), local_.end(), p);
        length_ = 0.0f;
        return;
    }

    // Cumulative arc length at every sub-step boundary of every segment.
    const std::size_t segments = loop ? n : n - 1;
    constexpr std::size_t kSteps = kStepsPerSegment;
    lengths_.resize(segments * kSteps + 1);
    lengths_[0] = 0.0;
    double total = 0.0;
    for (std::size_t s = 0; s < segments; ++s) {
        const Cubic c = SegmentOf(points_, s);
        for (std::size_t k = 0; k < kSteps; ++k) {
            total +=
                c.LengthOver(static_cast<double>(k) / kSteps, static_cast<double>(k + 1) / kSteps);
            lengths_[s * kSteps + k + 1] = total;
        }
    }
    if (!std::isfinite(total))
        throw std::invalid_argument("spline on '" + sceneObject().name() +
                                    "': control points too far apart to measure");
    length_ = static_cast<float>(total);

    // Resample evenly in arc length. Within a sub-step the parameter starts from where it
    // would be if it grew in proportion to length, and two Newton steps on the length put it
    // right where the speed varies (a handle of zero stops the curve at its end points).
    std::size_t step = 0; // global sub-step index, only moves forward
    const std::size_t lastStep = segments * kSteps - 1;
    Cubic c = SegmentOf(points_, 0);
    std::size_t cubicOf = 0;
    for (int j = 0; j < kTableSize - 1; ++j) {
        const double target = total * static_cast<double>(j) / (kTableSize - 1);
        while (step < lastStep && lengths_[step + 1] < target)
            ++step;
        const double begin = lengths_[step];
        const double span = lengths_[step + 1] - begin;
        const double within = span > 0.0 ? std::clamp((target - begin) / span, 0.0, 1.0) : 0.0;
        const std::size_t seg = step / kSteps;
        if (seg != cubicOf) {
            c = SegmentOf(points_, seg);
            cubicOf = seg;
        }
        const double u0 = static_cast<double>(step % kSteps) / kSteps;
        const double u1 = u0 + 1.0 / kSteps;
        double u = u0 + within / kSteps;
        for (int iteration = 0; iteration < 2; ++iteration) {
            const double speed = c.SpeedAt(u);
            if (!(speed > 0.0))
                break;
            u = std::clamp(u - (begin + c.LengthOver(u0, u) - target) / speed, u0, u1);
        }
        local_[static_cast<std::size_t>(j)] = glm::vec3(c.At(u));
    }
    // Exact ends, so t = 0 and t = 1 give the first and last point (for a loop, the first
    // point again).
    local_[0] = points_[0].position;
    local_[kTableSize - 1] = loop ? points_[0].position : points_[n - 1].position;
    local_[kTableSize] = local_[kTableSize - 1];
}

} // namespace wp
