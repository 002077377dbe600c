/*
 * Checks a component that turns Bezier points into a curve walked by arc length, with t from 0 to
 * 1 as a fraction of the whole length. The fixture's Make hangs a spline on a new scene object,
 * and the tests then compare its points, directions and length with shapes whose answers are
 * known. Local points pass through the object's world matrix, so a change to the points, the loop
 * flag or an object above it must show in the next read. The batch lookup is held to the single
 * one, result for result.
 */
#include "platform/spline/Spline.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/Random.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

void ExpectVec(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The cubic Bezier of segment 0 at raw parameter u, to show how far arc length is from it.
glm::vec3 RawSegment0(const std::vector<BezierPoint>& p, float u) {
    // Handles are offsets from their own point, so the inner control points are sums. On
    // SkewedLine the x values are 0, 9, 9.5 and 10.
    const glm::vec3 c0 = p[0].position, c1 = p[0].position + p[0].handleOut;
    const glm::vec3 c2 = p[1].position + p[1].handleIn, c3 = p[1].position;
    const float v = 1 - u;
    // The Bernstein weights at u = 0.5 are 1/8, 3/8, 3/8 and 1/8, which for SkewedLine give x =
    // 3.375 + 3.5625 + 1.25 = 8.1875, well past the middle at 5.
    return v * v * v * c0 + 3 * v * v * u * c1 + 3 * v * u * u * c2 + u * u * u * c3;
}

// Three points with lopsided handles: the parameter runs fast and slow along the curve.
std::vector<BezierPoint> ThreePoints() {
    return {{{0, 0, 0}, {0, 0, 0}, {0.1f, 0.8f, 0}},
            {{2, 1, 0}, {-1.5f, 0, 0}, {0.2f, 0, 0}},
            {{3, -1, 0}, {0, 1.2f, 0}, {0, 0, 0}}};
}

// A straight line from (0,0,0) to (10,0,0) whose handles bunch the parameter at the start.
std::vector<BezierPoint> SkewedLine() {
    return {{{0, 0, 0}, {0, 0, 0}, {9, 0, 0}}, {{10, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0}}};
}

// The unit circle in the x-y plane from four points with the usual quarter-arc handles.
std::vector<BezierPoint> UnitCircle() {
    // Handles stand at right angles to the radius and are opposite at each point, so the direction
    // has no jump at a joint, the closing one included.
    constexpr float k = 0.5522847f;
    return {{{1, 0, 0}, {0, -k, 0}, {0, k, 0}},
            {{0, 1, 0}, {k, 0, 0}, {-k, 0, 0}},
            {{-1, 0, 0}, {0, k, 0}, {0, -k, 0}},
            {{0, -1, 0}, {-k, 0, 0}, {k, 0, 0}}};
}

// GoogleTest builds a new fixture, and so a new engine and scene, for each test. Splines made
// within one test share that scene.
class SplineTest : public ::testing::Test {
protected:
    Spline* Make(std::vector<BezierPoint> points, bool loop = false,
                 SceneObject* parent = nullptr) {
        SceneObject* o = engine.scene().CreateObject("shape", parent);
        auto* s = o->AddComponent<Spline>();
        s->SetPoints(std::move(points));
        s->SetLoop(loop);
        return s;
    }
    Engine engine;
};

TEST_F(SplineTest, EqualStepsInTGiveEqualDistances) {
    struct Case {
        const char* name;
        std::vector<BezierPoint> points;
        bool loop;
    };
    const Case cases[] = {{"three points", ThreePoints(), false},
                          {"skewed line", SkewedLine(), false},
                          {"unit circle", UnitCircle(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Spline* s = Make(c.points, c.loop);
        constexpr int kSteps = 200;
        const float expected = s->length() / kSteps;
        float walked = 0;
        for (int i = 0; i < kSteps; ++i) {
            // This measures chords, which are a little shorter than their arcs: on the circle one
            // step spans 2 pi / 200 = 0.0314 radians and the chord falls short by about 4e-5 of
            // the arc, inside both tolerances.
            const float d = glm::distance(s->GetPoint(static_cast<float>(i) / kSteps),
                                          s->GetPoint(static_cast<float>(i + 1) / kSteps));
            EXPECT_NEAR(d, expected, expected * 2e-3f) << "step " << i;
            walked += d;
        }
        EXPECT_NEAR(walked, s->length(), s->length() * 1e-4f);
    }
}

TEST_F(SplineTest, SkewedLineIsWalkedAtUniformSpeed) {
    const auto points = SkewedLine();
    const Spline* s = Make(points);
    EXPECT_NEAR(s->length(), 10.0f, 1e-4f);
    // The raw parameter is far ahead at its middle; arc length is not.
    EXPECT_GT(RawSegment0(points, 0.5f).x, 7.0f);
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        SCOPED_TRACE(t);
        ExpectVec(s->GetPoint(t), {10 * t, 0, 0}, 1e-3f);
    }
}

TEST_F(SplineTest, EndsAreFirstAndLastPointAndOnlyLoopsClose) {
    const auto points = ThreePoints();
    const Spline* open = Make(points, false);
    const Spline* looped = Make(points, true);
    // Exact comparison: the ends must be the stored positions, with no rounding from the table or
    // the weights.
    EXPECT_EQ(open->GetPoint(0), points[0].position);
    EXPECT_EQ(open->GetPoint(1), points[2].position);
    EXPECT_GT(glm::distance(open->GetPoint(1), open->GetPoint(0)), 1.0f);
    EXPECT_EQ(looped->GetPoint(0), points[0].position);
    EXPECT_EQ(looped->GetPoint(1), looped->GetPoint(0));
    // Near the end the loop comes back towards the first point instead of the last.
    EXPECT_LT(glm::distance(looped->GetPoint(0.999f), points[0].position), 0.05f);
    // The closing segment adds the straight way from (3,-1,0) to the origin, sqrt(10) or about
    // 3.16.
    EXPECT_GT(looped->length(), open->length());
    EXPECT_EQ(open->controlPointCount(), 3);
}

TEST_F(SplineTest, UnitCircleStaysOnTheCircle) {
    const Spline* s = Make(UnitCircle(), true);
    EXPECT_NEAR(s->length(), 2 * 3.14159265f, 2e-3f);
    for (int i = 0; i <= 100; ++i) {
        const glm::vec3 p = s->GetPoint(static_cast<float>(i) / 100);
        EXPECT_NEAR(glm::length(p), 1.0f, 3e-4f) << i; // the Bezier arc's own error is 2.7e-4
    }
    // Four equal quarters: a quarter of the length reaches the next control point.
    ExpectVec(s->GetPoint(0.25f), {0, 1, 0});
    ExpectVec(s->GetPoint(0.5f), {-1, 0, 0});
    ExpectVec(s->GetPoint(0.75f), {0, -1, 0});
    // Counter-clockwise from (1,0,0): the direction there is +y.
    ExpectVec(s->GetDirection(0), {0, 1, 0}, 1e-2f);
}

TEST_F(SplineTest, OutOfRangeAndNaNAreClamped) {
    const Spline* s = Make(ThreePoints());
    const glm::vec3 start = s->GetPoint(0), end = s->GetPoint(1);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float t;
        bool atEnd;
    };
    // NaN counts as below the range and yields the start. It needs its own row since every ordered
    // comparison with it is false, so a plain min and max could let it through.
    const Case cases[] = {{-0.5f, false},
                          {-kInf, false},
                          {std::numeric_limits<float>::quiet_NaN(), false},
                          {1.5f, true},
                          {kInf, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(s->GetPoint(c.t), c.atEnd ? end : start);
        const glm::vec3 d = s->GetDirection(c.t);
        EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
    }
}

TEST_F(SplineTest, FewPointsGiveAFixedPlace) {
    SceneObject* parent = engine.scene().CreateObject("parent");
    parent->SetLocalPosition({5, 0, 0});
    Spline* empty = Make({}, false, parent);
    empty->sceneObject().SetLocalPosition({0, 2, 0});
    // With a single point the loop flag and the handles have no effect, although a closed segment
    // from the point to itself would otherwise bulge along them.
    Spline* one = Make({{{1, 1, 1}, {3, 0, 0}, {0, 3, 0}}}, true, parent);
    // Three equal points without handles have no length, so dividing by it or normalising a
    // tangent would give NaN; the fixed point and a zero direction are required instead.
    Spline* same = Make({{{1, 0, 0}}, {{1, 0, 0}}, {{1, 0, 0}}}, true);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(empty->GetPoint(t), glm::vec3(5, 2, 0)); // the object's world position
        EXPECT_EQ(one->GetPoint(t), glm::vec3(6, 1, 1));
        EXPECT_EQ(same->GetPoint(t), glm::vec3(1, 0, 0));
        EXPECT_EQ(same->GetDirection(t), glm::vec3(0));
    }
    EXPECT_EQ(empty->length(), 0.0f);
    EXPECT_EQ(one->length(), 0.0f);
    EXPECT_EQ(same->length(), 0.0f);
}

TEST_F(SplineTest, WorldPointsFollowEveryPlacementChange) {
    SceneObject* parent = engine.scene().CreateObject("parent");
    Spline* s = Make(ThreePoints(), false, parent);
    SceneObject& self = s->sceneObject();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The changes add up from row to row, and each is made on an object, not on the spline. The
    // points read in one row are what a stale cache would return in the next.
    const Case cases[] = {
        {"untouched", [] {}},
        {"move",
         [&] {
             self.SetLocalPosition({1, 2, 3});
         }},
        {"rotate",
         [&] {
             self.SetLocalRotation(EulerDegrees({0, 0, 90}));
         }},
        {"scale",
         [&] {
             self.SetLocalScale({2, 0.5f, 1});
         }},
        {"move parent",
         [&] {
             parent->SetLocalPosition({-4, 0, 1});
         }},
        {"rotate parent",
         [&] {
             parent->SetLocalRotation(EulerDegrees({30, 60, 0}));
         }},
        {"scale parent",
         [&] {
             parent->SetLocalScale({3, 3, 3});
         }},
        {"re-parent", [&] { self.SetParent(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Fetched after the change, so the check holds whether or not re-parenting keeps the world
        // placement.
        const glm::mat4 m = self.localToWorld();
        for (float t : {0.0f, 0.3f, 0.77f, 1.0f}) {
            SCOPED_TRACE(t);
            ExpectVec(s->GetPoint(t), glm::vec3(m * glm::vec4(s->GetLocalPoint(t), 1)), 1e-4f);
        }
    }
    // A rotation turns the directions too.
    Spline* line = Make(SkewedLine());
    line->sceneObject().SetLocalRotation(EulerDegrees({0, 90, 0}));
    // Yaw by 90 degrees takes +z to +x, and so the line's +x to -z.
    ExpectVec(line->GetDirection(0.5f), {0, 0, -1}, 1e-4f);
}

// Many points at once must be each point exactly as one lookup gives it, whatever lane a
// parameter lands in, out-of-range parameters and the table's last step included.
TEST_F(SplineTest, ManyPointsAtOnceAreTheSingleLookups) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Spacing of kTableSize entries spread over 0 to 1, ends included. Its multiples below fall on
    // or next to an entry, where rounding can choose either neighbour.
    constexpr float kStep = 1.0f / static_cast<float>(Spline::kTableSize - 1);
    const float special[] = {0.0f, 1.0f,         -0.0f,  -0.5f,        1.5f,
                             kInf, -kInf,        kNaN,   kStep,        1.0f - kStep,
                             0.5f, 1.0f - 1e-7f, 1e-30f, 3.0f * kStep, 0.999f};
    SceneObject* parent = engine.scene().CreateObject("parent");
    parent->SetLocalPosition({4, -2, 1});
    parent->SetLocalRotation(EulerDegrees({10, 20, 30}));
    struct Case {
        const char* name;
        Spline* spline;
    };
    const Case cases[] = {
        {"three points under a placed parent", Make(ThreePoints(), false, parent)},
        {"looped circle", Make(UnitCircle(), true)},
        {"one point", Make({{{1, 2, 3}}})},
    };
    // Lengths around the lanes of four, up to the most located at once.
    constexpr int kMost = Spline::WorldPoints::kStepsAtOnce;
    // Zero passes what may be a null pointer, since an empty vector's data() may be null.
    for (const int count : {0, 1, 3, 4, 5, 15, 63, 64, 65, 130, kMost - 1, kMost}) {
        std::vector<float> t(static_cast<std::size_t>(count));
        Random random(static_cast<std::uint64_t>(count) + 3);
        // Indices 0, 3, 6 and 9 take special values and fall in lanes 0, 3, 2 and 1, so no lane is
        // spared. From 43 points on all 15 have been used.
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = i % 3 == 0 ? special[(i / 3) % std::size(special)] : random.Range(-0.1f, 1.1f);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " points");
            const Spline::WorldPoints path = c.spline->GetWorldPoints();
            Spline::WorldPoints::Steps steps;
            // Locate fills steps for the whole batch, and PointAt then reads one entry by the same
            // index, so this order is required.
            path.Locate(t.data(), count, steps);
            for (int i = 0; i < count; ++i) {
                SCOPED_TRACE("t = " + std::to_string(t[i]) + " at " + std::to_string(i));
                const lanes::Float4 point = path.PointAt(steps, i);
                EXPECT_EQ(glm::vec4(point[0], point[1], point[2], point[3]),
                          glm::vec4(c.spline->GetPoint(t[i]), 1.0f));
            }
        }
    }
}

// Writes points and loop the way the scene loader does, through the visited references.
class Writer : public FieldVisitor {
public:
    using FieldVisitor::Visit;
    // Names in the order visited. The two pointers below are sources: a null one leaves its field
    // as it was, so a Writer with neither just lists the fields.
    std::vector<std::string> seen;
    const std::vector<BezierPoint>* points = nullptr;
    const bool* loop = nullptr;
    void Visit(std::string_view name, bool& value) override {
        seen.emplace_back(name);
        if (loop)
            value = *loop;
    }
    void Visit(std::string_view name, std::vector<BezierPoint>& value) override {
        seen.emplace_back(name);
        if (points)
            value = *points;
    }
};

TEST_F(SplineTest, ChangesThroughTheVisitorOrDirectlyRebuildTheTable) {
    Spline* s = Make(SkewedLine());
    ASSERT_EQ(s->GetPoint(1), glm::vec3(10, 0, 0));

    Writer dump; // reads only
    s->VisitFields(dump);
    EXPECT_EQ(dump.seen, (std::vector<std::string>{"loop", "points"}));
    EXPECT_EQ(s->GetPoint(1), glm::vec3(10, 0, 0));

    // No handles, so the sides are straight: 4 + 3 = 7 open, and the closing side of this 3-4-5
    // triangle makes it 12.
    const std::vector<BezierPoint> moved = {{{0, 0, 0}}, {{0, 4, 0}}, {{3, 4, 0}}};
    Writer loader;
    loader.points = &moved;
    s->VisitFields(loader);
    EXPECT_EQ(s->controlPointCount(), 3);
    EXPECT_EQ(s->GetPoint(1), glm::vec3(3, 4, 0));
    EXPECT_NEAR(s->length(), 7.0f, 1e-4f);

    const bool on = true;
    Writer loopLoader;
    loopLoader.loop = &on;
    s->VisitFields(loopLoader);
    EXPECT_EQ(s->GetPoint(1), glm::vec3(0, 0, 0));
    EXPECT_NEAR(s->length(), 12.0f, 1e-4f);

    s->loop = false; // a direct write is seen too
    EXPECT_EQ(s->GetPoint(1), glm::vec3(3, 4, 0));
    s->SetPoints(SkewedLine());
    EXPECT_EQ(s->GetPoint(1), glm::vec3(10, 0, 0));
}

TEST_F(SplineTest, NonFinitePointsAreAnError) {
    Spline* s = Make(SkewedLine());
    auto bad = SkewedLine();
    bad[1].handleIn.y = std::numeric_limits<float>::quiet_NaN();
    // SetPoints checks before it stores, so the throw leaves the two old points in place.
    EXPECT_THROW(s->SetPoints(bad), std::invalid_argument);
    EXPECT_EQ(s->controlPointCount(), 2);
    EXPECT_EQ(s->GetPoint(1), glm::vec3(10, 0, 0)); // the good points are kept

    Writer loader;
    loader.points = &bad;
    // The visitor writes straight into the field, where nothing is checked yet. The error comes at
    // the next read, and again at the one after, until good points are set.
    s->VisitFields(loader);
    EXPECT_THROW(s->GetPoint(0.5f), std::invalid_argument);
    EXPECT_THROW(s->GetPoint(0.5f), std::invalid_argument); // not silently accepted later
    s->SetPoints(SkewedLine());
    EXPECT_EQ(s->GetPoint(1), glm::vec3(10, 0, 0));
}

} // namespace
} // namespace wp
