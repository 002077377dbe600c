// The spline polyline: sample counts, the smoothness clamp, the loop flag, and what
// happens without a spline.
#include "motion/SplineLineRenderer.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

class SplineLineRendererTest : public ::testing::Test {
protected:
    SplineLineRendererTest() {
        engine.time().SetFixedStep(1.0f / 60.0f);
        SceneObject* shape = engine.scene().CreateObject("shape");
        spline = shape->AddComponent<Spline>();
        // Four points on a bent path, so every sample is a distinct point.
        spline->SetPoints({BezierPoint{{0, 0, 0}, {}, {1, 0, 0}}, BezierPoint{{3, 1, 0}},
                           BezierPoint{{4, 4, 0}}, BezierPoint{{0, 5, 2}, {0, 1, 0}, {}}});
    }

    // Builds the line object in the order the component needs: the LineRenderer goes on first
    // because SplineLineRenderer looks it up when added, and spline and smoth are set before that
    // too. The raw pointer stays usable after the local shared_ptr is gone because the scene
    // object shares ownership.
    SplineLineRenderer* Make(int smoth = 5) {
        SceneObject* o = engine.scene().CreateObject("line");
        line = o->AddComponent<LineRenderer>();
        auto c = std::make_shared<SplineLineRenderer>();
        c->spline = spline;
        c->smoth = smoth;
        o->AddComponent(c);
        return c.get();
    }

    Engine engine;
    Spline* spline = nullptr;
    LineRenderer* line = nullptr;
};

TEST_F(SplineLineRendererTest, SamplesEvenlyInTBeforeTheFirstFrame) {
    SplineLineRenderer* c = Make(5);
    EXPECT_EQ(c->lineRenderer.get(), line); // found when created
    EXPECT_EQ(line->positionCount(), 0);
    engine.Step(0);
    // The count is points times smoothness plus one closing sample: 4 × 5 + 1 = 21. The first 20
    // samples are therefore 1/20 apart in t.
    ASSERT_EQ(line->positionCount(), 21);
    const float step = 1.0f / 20.0f;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        // Exact equality holds only while t is computed as step times index; adding up the step
        // would round differently.
        EXPECT_EQ(line->positions()[static_cast<std::size_t>(i)],
                  spline->GetPoint(step * static_cast<float>(i)));
    }
    EXPECT_EQ(line->positions()[20], spline->GetPoint(1.0f));
    EXPECT_FALSE(line->loop);
}

TEST_F(SplineLineRendererTest, SmoothnessIsClampedToOneToThirty) {
    struct Case {
        int smoothness;
        int positions;
    };
    // Values below 1 act as 1, giving 4 × 1 + 1 = 5 positions, and values above 30 act as 30,
    // giving 4 × 30 + 1 = 121.
    const Case cases[] = {{0, 5}, {-7, 5}, {1, 5}, {30, 121}, {100, 121}};
    SplineLineRenderer* c = Make();
    for (const Case& k : cases) {
        SCOPED_TRACE("smoothness " + std::to_string(k.smoothness));
        c->Synchronize(k.smoothness);
        EXPECT_EQ(line->positionCount(), k.positions);
        EXPECT_EQ(line->positions().back(), spline->GetPoint(1.0f));
    }
}

TEST_F(SplineLineRendererTest, CopiesTheLoopFlagAndHandlesAnEmptySpline) {
    SplineLineRenderer* c = Make();
    spline->SetLoop(true);
    c->Synchronize(2);
    EXPECT_TRUE(line->loop);
    // Looping leaves the formula alone: 4 × 2 + 1 = 9.
    EXPECT_EQ(line->positionCount(), 9);

    spline->SetPoints({});
    spline->sceneObject().SetLocalPosition({1, 2, 3});
    c->Synchronize(5);
    // With no points, 0 × 5 + 1 leaves just the closing sample at t = 1, so the line is never left
    // empty here.
    ASSERT_EQ(line->positionCount(), 1);
    EXPECT_EQ(line->positions()[0], spline->GetPoint(1.0f));
}

TEST_F(SplineLineRendererTest, MissingSplineOrLineRendererIsAnError) {
    SplineLineRenderer* c = Make();
    // The spline is still set at this point, so the first throw comes from the destroyed line
    // renderer alone.
    line->sceneObject().DestroyComponent(*line);
    EXPECT_THROW(c->Synchronize(5), std::runtime_error);
    c->spline = nullptr;
    EXPECT_THROW(c->Synchronize(5), std::runtime_error);
    // Before the first frame the error is reported once and the frame goes on.
    engine.Step(0);
    EXPECT_NE(engine.log().lines().size(), 0u);
}

} // namespace
} // namespace wp
