// The particle emitter: emission, ageing, play and stop, copies in and out, custom slots,
// trails in time, bounds and determinism, on an engine in fixed-step mode.
#include "platform/engine/ParticleSystem.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

// Builds particle emitters with predictable settings, advances them by whole fixed-length frames
// and compares the resulting counts, ages, positions and trail points with values worked out from
// the frame number. A test usually configures an emitter while it still holds the shared pointer,
// attaches it to a scene object, emits by hand or at a rate, runs frames and then reads the state
// back through copies or views. The storage tests go one level lower: they write a particle's
// position straight into the live arrays before a frame, so they know exactly which point the
// trail should have recorded. Order matters throughout, because a frame is what ages particles,
// moves them and adds trail points.
constexpr float kStep = 1.0f / 60.0f;

// A quiet emitter: long-lived particles, no automatic emission, a point shape that sends
// every particle along +z at 1 unit per second.
std::shared_ptr<ParticleSystem> QuietEmitter() {
    // Equal lower and upper limits take the randomness out of lifetime and speed. With 100 s to
    // live, no particle expires by age in a test that keeps this setting, so counts depend on
    // emission alone.
    auto ps = std::make_shared<ParticleSystem>();
    ps->main.startLifetime = {100, 100};
    ps->main.startSpeed = {1, 1};
    ps->main.simulationSpace = SimulationSpace::World;
    ps->emission.enabled = false;
    ps->shape.shape = EmitterShape::Point;
    return ps;
}

// Googletest builds a new fixture, and so a new engine and scene, for each test; emitters from one
// test cannot reach another. Within a test the engine is shared, which is why loops over cases
// destroy their emitter before the next case.
class ParticleSystemTest : public ::testing::Test {
protected:
    // The engine member is already constructed when this body runs, so the fixed step is in force
    // before a test can create an object or run a frame.
    ParticleSystemTest() { engine.time().SetFixedStep(kStep); }

    // Attaches the emitter to the given object, or to a new root object when none is given. The
    // shared pointer is passed on to the object and a plain pointer returned, so the result is
    // usable only while the component is still owned.
    ParticleSystem* Add(std::shared_ptr<ParticleSystem> ps, SceneObject* object = nullptr) {
        object = object ? object : engine.scene().CreateObject("emitter");
        object->AddComponent(ps);
        return ps.get();
    }
    // Time moves by the fixed step set in the constructor, not by the zero passed to Step, so
    // Run(60) is one second of engine time however fast the machine is.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0);
    }
    // The buffer is sized to the live count first because GetParticles fills no more than the
    // buffer holds. The result is a snapshot: later frames do not change it, and edits to it need
    // SetParticles to take effect.
    static std::vector<Particle> Particles(const ParticleSystem& ps) {
        std::vector<Particle> out(static_cast<std::size_t>(ps.particleCount()));
        ps.GetParticles(out);
        return out;
    }

    Engine engine;
};

TEST_F(ParticleSystemTest, EmitsAtRateOverTimeCappedByMaxParticles) {
    struct Case {
        float rate;
        float seconds;
        int maxParticles;
        int expected;
    };
    // The first three expect rate times seconds, for example 7.5 * 2 = 15. The last would reach
    // 200 in two seconds and is held at its limit of 120.
    const Case cases[] = {
        {10, 1, 1000, 10}, {25, 2, 1000, 50}, {7.5f, 2, 1000, 15}, {100, 2, 120, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        auto ps = QuietEmitter();
        ps->emission.enabled = true;
        ps->emission.rateOverTime = c.rate;
        ps->main.maxParticles = c.maxParticles;
        ParticleSystem* emitter = Add(ps);
        // Rounding rather than truncating keeps a product that lands just under a whole number
        // from losing a frame.
        Run(static_cast<int>(std::lround(c.seconds * 60)));
        EXPECT_EQ(emitter->particleCount(), c.expected);
        // Takes this case's emitter out of the shared scene before the next one is added.
        emitter->sceneObject().Destroy();
    }
}

TEST_F(ParticleSystemTest, ParticlesDieAtTheEndOfTheirLifetime) {
    auto ps = QuietEmitter();
    ps->main.startLifetime = {0.5f, 0.5f};
    ParticleSystem* emitter = Add(ps);
    emitter->Emit(5);
    // The lifetime of 0.5 s is 30 frames. Looking at frames 29 and 31 keeps clear of frame 30,
    // where float rounding decides whether the particle is still alive. At frame 29 about 0.0167 s
    // should be left.
    Run(29);
    EXPECT_EQ(emitter->particleCount(), 5);
    EXPECT_NEAR(Particles(*emitter)[0].remainingLifetime, 0.5f - 29 * kStep, 1e-4f);
    Run(2);
    EXPECT_EQ(emitter->particleCount(), 0);
}

TEST_F(ParticleSystemTest, SimulationSpeedScalesAgeingAndMotion) {
    auto ps = QuietEmitter();
    ps->main.simulationSpeed = 2;
    ps->main.startLifetime = {1, 1};
    ParticleSystem* emitter = Add(ps);
    emitter->Emit(1);
    // Fifteen frames are 0.25 s of engine time and, at double speed, 0.5 s for the emitter. That
    // leaves half of the 1 s lifetime and moves the particle 0.5 units.
    Run(15);
    const Particle p = Particles(*emitter).at(0);
    EXPECT_NEAR(p.remainingLifetime, 0.5f, 1e-4f);
    EXPECT_NEAR(p.position.z, 0.5f, 1e-4f);
    EXPECT_NEAR(emitter->emitterTime(), 0.5f, 1e-4f);
    // Brings the total to 31 frames, or about 1.03 s of emitter time, just past the lifetime.
    Run(16);
    EXPECT_EQ(emitter->particleCount(), 0);
}

TEST_F(ParticleSystemTest, StopKeepsParticlesAndPlayRestartsWithChildren) {
    SceneObject* parentObject = engine.scene().CreateObject("parent");
    SceneObject* childObject = engine.scene().CreateObject("child", parentObject);
    std::shared_ptr<ParticleSystem> made[2] = {QuietEmitter(), QuietEmitter()};
    for (auto& ps : made) {
        ps->emission.enabled = true;
        ps->emission.rateOverTime = 30;
    }
    ParticleSystem* parent = Add(made[0], parentObject);
    ParticleSystem* child = Add(made[1], childObject);
    // Half a second at 30 per second gives 15 particles in each emitter.
    Run(30);
    ASSERT_EQ(parent->particleCount(), 15);
    ASSERT_EQ(child->particleCount(), 15);

    // With default arguments the call reaches the child as well and leaves existing particles
    // alone.
    parent->Stop();
    // By the end of this run the child's first particle is almost 1 s old and so almost 1 unit
    // out. Had motion frozen at the stop, it could not have passed 0.5.
    Run(30);
    for (ParticleSystem* ps : {parent, child}) {
        EXPECT_FALSE(ps->isPlaying());
        EXPECT_FALSE(ps->isEmitting());
        EXPECT_EQ(ps->particleCount(), 15);
    }
    // The live particles went on moving while stopped.
    EXPECT_GT(Particles(*child)[0].position.z, 0.9f);

    // Playing again adds to the particles that survived the stop: 15 kept plus 15 new ones make
    // 30.
    parent->Play();
    Run(30);
    for (ParticleSystem* ps : {parent, child}) {
        EXPECT_TRUE(ps->isPlaying());
        EXPECT_EQ(ps->particleCount(), 30);
    }

    // The false keeps the call to the parent alone, so the child goes on playing while the
    // parent's particles are removed at once, without a frame in between.
    parent->Stop(false, StopBehavior::StopEmittingAndClear);
    EXPECT_EQ(parent->particleCount(), 0);
    EXPECT_TRUE(child->isPlaying());
}

TEST_F(ParticleSystemTest, PlayOnAwakeOffWaitsForPlay) {
    auto ps = QuietEmitter();
    ps->main.playOnAwake = false;
    // Switched on so that disabled emission cannot be the reason for the zero count.
    ps->emission.enabled = true;
    ParticleSystem* emitter = Add(ps);
    Run(60);
    EXPECT_FALSE(emitter->isPlaying());
    EXPECT_EQ(emitter->particleCount(), 0);
}

TEST_F(ParticleSystemTest, GetAndSetParticlesRoundTripAndKillByCount) {
    ParticleSystem* emitter = Add(QuietEmitter());
    emitter->Emit(10);
    // Larger than the live count on purpose: the return value, not the buffer's size, says how
    // many entries were filled.
    std::vector<Particle> buffer(16);
    ASSERT_EQ(emitter->GetParticles(buffer), 10);
    for (int i = 0; i < 10; ++i) {
        buffer[i].position = {static_cast<float>(i), 2, 3};
        buffer[i].remainingLifetime = 50;
    }
    emitter->SetParticles(buffer, 10);
    std::vector<Particle> back(10);
    ASSERT_EQ(emitter->GetParticles(back), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back[i].position, glm::vec3(static_cast<float>(i), 2, 3));
        EXPECT_EQ(back[i].remainingLifetime, 50);
        // The seed was not edited, so it must come back unchanged; this shows that the whole
        // record makes the round trip and not just the fields set above.
        EXPECT_EQ(back[i].randomSeed, buffer[i].randomSeed);
    }
    // A short buffer copies what fits.
    std::vector<Particle> small(3);
    EXPECT_EQ(emitter->GetParticles(small), 3);

    // The count passed is the number to keep. Ten particles were alive, so the last six are
    // dropped.
    emitter->SetParticles(buffer, 4);
    EXPECT_EQ(emitter->particleCount(), 4);
    // More than are alive never adds particles.
    emitter->SetParticles(buffer, 16);
    EXPECT_EQ(emitter->particleCount(), 4);
}

TEST_F(ParticleSystemTest, CustomSlotsStartAtZeroAndMoveWithTheirParticle) {
    ParticleSystem* emitter = Add(QuietEmitter());
    emitter->Emit(8);
    // The lists start empty and GetCustomSlot sizes them to the live count, so callers need not
    // prepare them.
    std::vector<glm::vec4> slot1, slot2;
    ASSERT_EQ(emitter->GetCustomSlot(slot1, CustomSlot::Custom1), 8);
    ASSERT_EQ(emitter->GetCustomSlot(slot2, CustomSlot::Custom2), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(slot1[i], glm::vec4(0.0f));
        EXPECT_EQ(slot2[i], glm::vec4(0.0f));
    }

    // Tag every particle by its x position and both slots; kill the even ones.
    std::vector<Particle> buffer = Particles(*emitter);
    // Removing particles changes the indices of survivors, so the test cannot rely on where they
    // end up. The number in x travels with the particle, since its velocity is along z, and lets
    // both slots be matched to it afterwards. The negated number in the second slot shows up any
    // mix-up between the two.
    for (int i = 0; i < 8; ++i) {
        const auto id = static_cast<float>(i);
        buffer[i].position.x = id;
        // A lifetime of 0.001 s is far shorter than one frame, so the even particles are gone
        // after the single frame run below, while the odd ones have plenty left.
        buffer[i].remainingLifetime = i % 2 == 0 ? 0.001f : 50.0f;
        slot1[i] = {id, 1, 1, 1};
        slot2[i] = {-id, 2, 2, 2};
    }
    // Entry i of a slot list belongs to particle i, so both slots are written before a frame can
    // change the particle order.
    emitter->SetParticles(buffer, 8);
    emitter->SetCustomSlot(slot1, CustomSlot::Custom1);
    emitter->SetCustomSlot(slot2, CustomSlot::Custom2);
    Run(1);

    ASSERT_EQ(emitter->particleCount(), 4);
    emitter->GetCustomSlot(slot1, CustomSlot::Custom1);
    emitter->GetCustomSlot(slot2, CustomSlot::Custom2);
    ASSERT_EQ(slot1.size(), 4u);
    const std::vector<Particle> alive = Particles(*emitter);
    for (int i = 0; i < 4; ++i) {
        // Reads the tag back from the survivor itself, so the check holds in whatever order the
        // four are stored. Small whole numbers are exact in a float, hence the exact comparisons.
        const float id = alive[i].position.x;
        EXPECT_EQ(static_cast<int>(id) % 2, 1);
        EXPECT_EQ(slot1[i], glm::vec4(id, 1, 1, 1));
        EXPECT_EQ(slot2[i], glm::vec4(-id, 2, 2, 2));
    }

    // A longer list writes only the live entries; newborns start at zero again.
    std::vector<glm::vec4> tooMany(20, glm::vec4(7.0f));
    emitter->SetCustomSlot(tooMany, CustomSlot::Custom1);
    // The new particle takes index 4, a position the overlong list also had an entry for. Reading
    // zero there shows that the surplus sevens were not kept for later particles.
    emitter->Emit(1);
    emitter->GetCustomSlot(slot1, CustomSlot::Custom1);
    ASSERT_EQ(slot1.size(), 5u);
    EXPECT_EQ(slot1[3], glm::vec4(7.0f));
    EXPECT_EQ(slot1[4], glm::vec4(0.0f));
}

// One particle moving along +z at 1 unit per second with a trail.
std::shared_ptr<ParticleSystem> TrailEmitter(float trailLifetime) {
    auto ps = QuietEmitter();
    // With the spacing set below, five frames cover about 0.083, short of 0.09, and the sixth
    // reaches 0.1. The recording frame therefore does not hang on the last bit of a float.
    ps->trails.enabled = true;
    ps->trails.lifetime = trailLifetime;
    // Moving 1/60 per frame, a point is due every 6 frames, clear of rounding.
    ps->trails.minVertexDistance = 0.09f;
    return ps;
}

// Copies trail i out in the view's own order, newest point first. In each result xyz is the
// position and w the emitter time at which it was recorded.
std::vector<glm::vec4> TrailPoints(const TrailView& v, int i) {
    std::vector<glm::vec4> out;
    for (int k = 0; k < v.pointCount[i]; ++k)
        out.push_back(v.Point(i, k));
    return out;
}

TEST_F(ParticleSystemTest, TrailRecordsAPointPerMinVertexDistance) {
    ParticleSystem* emitter = Add(TrailEmitter(10));
    emitter->Emit(1);
    // One second at 1 unit per second, so the particle ends near z = 1, five frames beyond the
    // last point, recorded at frame 55.
    Run(60);
    const TrailView v = emitter->trailView();
    ASSERT_EQ(v.trailCount, 1);
    const std::vector<glm::vec4> points = TrailPoints(v, 0);
    // One point at the first frame, then one whenever the particle has moved 0.09
    // (6 frames): frames 1, 7, ..., 55.
    EXPECT_EQ(points.size(), 10u);
    for (std::size_t k = 1; k < points.size(); ++k) {
        const float gap = glm::distance(glm::vec3(points[k - 1]), glm::vec3(points[k]));
        EXPECT_GE(gap, 0.09f);
        // A point is recorded on the first frame that reaches the minimum distance, so the gap can
        // overshoot it by less than one frame's movement, 1/60.
        EXPECT_LT(gap, 0.09f + 1.0f / 60.0f);
        EXPECT_GT(points[k - 1].w, points[k].w); // newest first
    }
    // The head is the particle itself.
    EXPECT_EQ(v.headPositions[0], Particles(*emitter)[0].position);
    EXPECT_NEAR(v.headPositions[0].z, 1.0f, 1e-4f);
    // The view's clock is emitter time in seconds, the same clock as w in the points, so
    // subtracting the two gives a point's age.
    EXPECT_NEAR(v.now, 1.0f, 1e-4f);
}

TEST_F(ParticleSystemTest, TrailPointsDropAfterTrailLifetime) {
    ParticleSystem* emitter = Add(TrailEmitter(0.5f));
    emitter->Emit(1);
    // Points fall due at frames 1, 7, ..., 115. At frame 120 the half-second limit keeps those at
    // most 30 frames old: 91, 97, 103, 109 and 115, which makes five, the oldest aged 29 frames or
    // 0.483 s.
    Run(120);
    const TrailView v = emitter->trailView();
    const std::vector<glm::vec4> points = TrailPoints(v, 0);
    ASSERT_FALSE(points.empty());
    for (const glm::vec4& p : points)
        EXPECT_LE(v.now - p.w, 0.5f + 1e-4f);
    // Spacing is 0.1 s, so the oldest kept point is less than one spacing younger.
    EXPECT_GT(v.now - points.back().w, 0.5f - 0.1f - 1e-4f);
    EXPECT_EQ(points.size(), 5u);
}

TEST_F(ParticleSystemTest, TrailRingKeepsTheNewestPointsWhenFull) {
    // The trail lifetime of 10 s is longer than the two-second run, so no point is dropped for its
    // age and the limit of four is what shortens the trail.
    auto ps = TrailEmitter(10);
    ps->trails.maxPointsPerTrail = 4;
    ParticleSystem* emitter = Add(ps);
    emitter->Emit(1);
    Run(120);
    const TrailView v = emitter->trailView();
    const std::vector<glm::vec4> points = TrailPoints(v, 0);
    ASSERT_EQ(points.size(), 4u);
    // Recorded at frames 97, 103, 109 and 115.
    EXPECT_NEAR(points.front().z, 115.0f / 60.0f, 1e-3f);
    EXPECT_NEAR(points.back().z, 97.0f / 60.0f, 1e-3f);
}

TEST_F(ParticleSystemTest, TrailIsTheSameInTimeAtThirtyAndSixtyFps) {
    struct Shape {
        float length = 0; // head to oldest point
        float span = 0;   // age of the oldest point
    };
    // Runs the same emitter in an engine of its own, because the step length under test differs
    // from the fixture's, and reduces each trail to two numbers.
    auto trailAt = [](float step) {
        Engine e;
        e.time().SetFixedStep(step);
        auto ps = TrailEmitter(0.5f);
        ps->emission.enabled = true;
        ps->emission.rateOverTime = 4;
        SceneObject* o = e.scene().CreateObject("emitter");
        o->AddComponent(ps);
        // The duration comes to 57 frames at 30 fps and 114 at 60 fps. Stopping at 1.9 s stays
        // well away from the births at 1.75 s and 2 s, so rounding cannot give the two runs
        // different counts.
        for (int i = 0; i < static_cast<int>(std::lround(1.9f / step)); ++i)
            e.Step(0);
        const TrailView v = ps->trailView();
        std::vector<Shape> shapes;
        for (int i = 0; i < v.trailCount; ++i) {
            // Needs at least one recorded point. That holds even for the youngest trail, whose
            // particle is 0.15 s old by then.
            const glm::vec4 oldest = v.Point(i, v.pointCount[i] - 1);
            shapes.push_back(
                {glm::distance(v.headPositions[i], glm::vec3(oldest)), v.now - oldest.w});
        }
        // Plain numbers are returned because the engine, the emitter and the view's data go away
        // with this call.
        return shapes;
    };
    const std::vector<Shape> at30 = trailAt(1.0f / 30.0f);
    const std::vector<Shape> at60 = trailAt(1.0f / 60.0f);
    ASSERT_EQ(at30.size(), at60.size());
    ASSERT_EQ(at30.size(), 7u); // born at 0.25, 0.5, ... 1.75 s
    for (std::size_t i = 0; i < at30.size(); ++i) {
        SCOPED_TRACE(i);
        // Both are bounded by the trail lifetime; the difference is within one
        // point spacing plus one frame at 30 fps.
        EXPECT_NEAR(at30[i].length, at60[i].length, 0.09f + 1.0f / 30.0f);
        // The tolerance made of a distance and a time fits both checks because the particles move
        // at 1 unit per second: length and age have the same numeric value.
        EXPECT_NEAR(at30[i].span, at60[i].span, 0.09f + 1.0f / 30.0f);
        EXPECT_GT(at30[i].span, 0.0f);
        EXPECT_LE(at30[i].span, 0.5f + 1e-4f);
    }
}

// Trails that die with their particle never need rings of their own after it: those are
// made only once dieWithParticles is off, even mid-life, and then hold the dead trail.
TEST_F(ParticleSystemTest, OrphanRingsAreMadeOnlyForTrailsThatOutliveTheirParticle) {
    auto ps = TrailEmitter(0.5f);
    // One second is 60 frames. The first run stops halfway through the particle's life and the
    // second, at frame 61, just after its end.
    ps->main.startLifetime = {1, 1};
    ps->main.maxParticles = 1000;
    ParticleSystem* emitter = Add(ps);
    emitter->Emit(1);
    Run(30);
    // maxPointsPerTrail's default: 64 points and five spare slots, in lines of six.
    const std::size_t ring = 12 * sizeof(TrailLine);
    // Twelve lines of six are 72 slots, the smallest whole number of lines that covers 64 + 5 =
    // 69.
    const std::size_t dying = emitter->storageBytes();
    // Storage goes by maxParticles and not by the live count: a single particle is alive, yet
    // there are rings for all 1000.
    EXPECT_GE(dying, 1000 * ring);
    EXPECT_LE(dying, 1000 * (ring + 160)); // the rings and a little per particle
    // Changed while the particle is alive, so the extra rings have to appear during the run, in
    // time to receive its trail.
    emitter->trails.dieWithParticles = false;
    Run(31);
    // The second set of rings is as large as the first, one for each of the 1000 possible
    // particles.
    EXPECT_GE(emitter->storageBytes(), dying + 1000 * ring);
    EXPECT_EQ(emitter->particleCount(), 0);
    ASSERT_EQ(emitter->orphanTrailView().trailCount, 1);
    // The trail lifetime is half a second and the particle has only just died, so points must
    // still be there.
    EXPECT_GT(emitter->orphanTrailView().pointCount[0], 0);
}

TEST_F(ParticleSystemTest, TrailDiesWithItsParticleUnlessAskedOtherwise) {
    for (bool dieWithParticles : {true, false}) {
        SCOPED_TRACE(dieWithParticles);
        auto ps = TrailEmitter(0.5f);
        ps->main.startLifetime = {1, 1};
        ps->trails.dieWithParticles = dieWithParticles;
        ParticleSystem* emitter = Add(ps);
        emitter->Emit(1);
        // The particle lives 60 frames; one more makes sure that it is dead whichever way the last
        // subtraction rounds.
        Run(61);
        EXPECT_EQ(emitter->particleCount(), 0);
        EXPECT_EQ(emitter->trailView().trailCount, 0);
        const TrailView orphans = emitter->orphanTrailView();
        if (dieWithParticles) {
            EXPECT_EQ(orphans.trailCount, 0);
            continue;
        }
        ASSERT_EQ(orphans.trailCount, 1);
        // The dead particle's age stays at the end of its life, 1.0, so the leftover trail is
        // still described by the moment of death.
        EXPECT_NEAR(orphans.normalisedAge[0], 1.0f, 1e-3f);
        // With no particle left to lead the trail, its newest recorded point serves as the head.
        EXPECT_EQ(orphans.headPositions[0], glm::vec3(orphans.Point(0, 0)));
        // About 0.517 s, longer than the trail lifetime of 0.5 s, so even a point recorded at the
        // moment of death has expired.
        Run(31);
        EXPECT_EQ(emitter->orphanTrailView().trailCount, 0);
        emitter->sceneObject().Destroy();
    }
}

TEST_F(ParticleSystemTest, LocalTrailsMoveWithTheEmitter) {
    auto ps = TrailEmitter(10);
    ps->main.simulationSpace = SimulationSpace::Local;
    ps->trails.worldSpace = false;
    ParticleSystem* emitter = Add(ps);
    emitter->Emit(1);
    Run(30);
    // Moved after the trail has been laid down, so the recorded points can show the new place only
    // if they are kept relative to the emitter.
    emitter->sceneObject().SetPosition({5, 0, 0});
    // One frame is run after the move before the views are read.
    Run(1);
    const TrailView v = emitter->trailView();
    // The stored w is a time, so it is replaced by 1 before the transform; otherwise the matrix's
    // translation would be scaled by that time. The oldest point, recorded when the emitter was at
    // the origin, must end up at x = 5.
    const glm::vec3 tail =
        glm::vec3(v.pointsToWorld * glm::vec4(glm::vec3(v.Point(0, v.pointCount[0] - 1)), 1));
    EXPECT_NEAR(tail.x, 5.0f, 1e-4f);
    EXPECT_NEAR(emitter->particleView().worldPositions[0].x, 5.0f, 1e-4f);
}

TEST_F(ParticleSystemTest, LocalSpaceParticlesFollowTheObject) {
    auto ps = QuietEmitter();
    ps->main.simulationSpace = SimulationSpace::Local;
    SceneObject* o = engine.scene().CreateObject("emitter");
    o->SetPosition({10, 0, 0});
    o->SetRotation(EulerDegrees({0, 90, 0})); // forward becomes +x
    ParticleSystem* emitter = Add(ps, o);
    emitter->Emit(1);
    Run(60);
    // The copied record stays in the emitter's own space: the particle went 1 unit along local z
    // whatever the object's rotation.
    EXPECT_NEAR(Particles(*emitter)[0].position.z, 1.0f, 1e-4f);
    // The view gives the same particle in the scene: local z turned to +x, plus the object's x of
    // 10, makes 11.
    const glm::vec3 world = emitter->particleView().worldPositions[0];
    EXPECT_NEAR(world.x, 11.0f, 1e-4f);
    EXPECT_NEAR(world.z, 0.0f, 1e-4f);
}

TEST_F(ParticleSystemTest, WorldSpaceParticlesStayBehindAMovingEmitter) {
    ParticleSystem* emitter = Add(QuietEmitter());
    // The rotation is set before Emit and the move comes after it. The particle takes its
    // direction and starting place from the object at birth and then ignores it: it ends at x = 1
    // and y = 0 although the emitter has risen to 3.
    emitter->sceneObject().SetRotation(EulerDegrees({0, 90, 0}));
    emitter->Emit(1);
    emitter->sceneObject().SetPosition({0, 3, 0});
    Run(60);
    const glm::vec3 p = Particles(*emitter)[0].position;
    EXPECT_NEAR(p.x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
}

TEST_F(ParticleSystemTest, ShapesEmitWithinTheirVolume) {
    struct Case {
        EmitterShape shape;
        bool edge;
    };
    const Case cases[] = {{EmitterShape::Circle, false}, {EmitterShape::Circle, true},
                          {EmitterShape::Sphere, false}, {EmitterShape::Sphere, true},
                          {EmitterShape::Cone, false},   {EmitterShape::Box, false}};
    for (const Case& c : cases) {
        // Gives each pair of shape and edge flag a number of its own in failure output: twice the
        // shape's value, plus one when emitting from the edge.
        SCOPED_TRACE(static_cast<int>(c.shape) * 2 + c.edge);
        auto ps = QuietEmitter();
        ps->shape.shape = c.shape;
        ps->shape.emitFromEdge = c.edge;
        ps->shape.radius = 2;
        ps->shape.angle = 30;
        ps->shape.boxSize = {2, 4, 6};
        // Zero speed, and no frame run before the check, leave the particles exactly where the
        // shape put them.
        ps->main.startSpeed = {0, 0};
        ParticleSystem* emitter = Add(ps);
        emitter->Emit(200);
        for (const Particle& p : Particles(*emitter)) {
            // The flat shapes are checked for lying in the plane z = 0 and then share the radius
            // check with the sphere. Edge emission must be on the radius itself, volume emission
            // within it. The box is the default case and is centred, so its limits are half of 2,
            // 4 and 6.
            switch (c.shape) {
            case EmitterShape::Circle:
            case EmitterShape::Cone:
                EXPECT_EQ(p.position.z, 0.0f);
                [[fallthrough]];
            case EmitterShape::Sphere:
                if (c.edge)
                    EXPECT_NEAR(glm::length(p.position), 2.0f, 1e-4f);
                else
                    EXPECT_LE(glm::length(p.position), 2.0f + 1e-4f);
                break;
            default:
                EXPECT_LE(std::abs(p.position.x), 1.0f);
                EXPECT_LE(std::abs(p.position.y), 2.0f);
                EXPECT_LE(std::abs(p.position.z), 3.0f);
            }
        }
        emitter->sceneObject().Destroy();
    }
}

TEST_F(ParticleSystemTest, ConeDirectionsStayWithinTheAngle) {
    auto ps = QuietEmitter();
    ps->shape.shape = EmitterShape::Cone;
    ps->shape.angle = 30;
    ParticleSystem* emitter = Add(ps);
    emitter->Emit(200);
    for (const Particle& p : Particles(*emitter)) {
        EXPECT_NEAR(glm::length(p.velocity), 1.0f, 1e-4f);
        // The velocity has length 1, so its z component is the cosine of its angle to the axis.
        // Within 30 degrees that is at least about 0.866.
        EXPECT_GE(p.velocity.z, std::cos(30.0f * 3.14159265f / 180.0f) - 1e-4f);
    }
}

TEST_F(ParticleSystemTest, BoundsHoldParticlesAndTrailsGrownByHalfTheWidth) {
    auto ps = TrailEmitter(10);
    ps->shape.shape = EmitterShape::Sphere;
    ps->trails.widthMultiplier = 0.4f;
    // Keeps particle size out of the trail width, so half of the 0.4 set above, 0.2, is the exact
    // margin expected on each side.
    ps->trails.sizeAffectsWidth = false;
    SceneObject* o = engine.scene().CreateObject("emitter");
    o->SetPosition({1, 2, 3});
    ParticleSystem* emitter = Add(ps, o);
    // Without particles the bounds shrink to a point at the object, not at the origin, which is
    // why the object is placed elsewhere.
    const Bounds empty = emitter->renderer()->bounds();
    EXPECT_EQ(empty.center, glm::vec3(1, 2, 3));
    EXPECT_EQ(empty.extents, glm::vec3(0.0f));

    emitter->Emit(50);
    Run(30);
    const Bounds early = emitter->renderer()->bounds();
    Run(60);
    const Bounds late = emitter->renderer()->bounds();
    EXPECT_GT(late.extents.x, early.extents.x);
    // The limits start inverted, so the first particle replaces both and the loop needs no special
    // first step.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const Particle& p : Particles(*emitter)) {
        lo = glm::min(lo, p.position);
        hi = glm::max(hi, p.position);
    }
    // The trails start at the emitter, inside the particles' box for a sphere.
    EXPECT_NEAR(late.min().x, lo.x - 0.2f, 1e-4f);
    EXPECT_NEAR(late.max().y, hi.y + 0.2f, 1e-4f);
}

TEST_F(ParticleSystemTest, RunsAreDeterministicForASeed) {
    // Builds a complete engine for each run, so nothing but the seed passed in can make two
    // results differ. The particles are returned as a copy, since the emitter does not outlive the
    // call.
    auto run = [](std::uint64_t seed) {
        Engine e;
        e.time().SetFixedStep(kStep);
        e.random().SetSeed(seed);
        auto ps = QuietEmitter();
        ps->emission.enabled = true;
        ps->emission.rateOverTime = 50;
        ps->shape.shape = EmitterShape::Cone;
        // Lifetimes from 0.5 s within a run of 1.5 s let particles die along the way, so removal
        // is part of what must repeat, as well as emission.
        ps->main.startLifetime = {0.5f, 1.5f};
        ps->main.startSpeed = {1, 3};
        SceneObject* o = e.scene().CreateObject("emitter");
        o->AddComponent(ps);
        for (int i = 0; i < 90; ++i)
            e.Step(0);
        return Particles(*ps);
    };
    const std::vector<Particle> a = run(7), b = run(7), c = run(8);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compared for exact equality, without a tolerance: the same seed and steps must give the
        // same bits.
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].remainingLifetime, b[i].remainingLifetime);
        EXPECT_EQ(a[i].randomSeed, b[i].randomSeed);
    }
    EXPECT_NE(a[0].randomSeed, c[0].randomSeed);
}

TEST_F(ParticleSystemTest, RendererIsAddedOnceWithItsTrailMaterial) {
    ParticleSystem* emitter = Add(QuietEmitter());
    // Available as soon as the emitter has been added, with no frame run yet.
    ParticleSystemRenderer* r = emitter->renderer();
    ASSERT_NE(r, nullptr);
    auto texture = std::make_shared<Texture>();
    r->trailMaterial->SetTexture("_MainTex", texture);
    EXPECT_EQ(r->trailMaterial->GetTexture("_MainTex"), texture);
    // The texture was set on the trail material alone, so finding none here shows that the two
    // materials are separate objects.
    EXPECT_EQ(r->material->GetTexture("_MainTex"), nullptr);

    SceneObject* o = engine.scene().CreateObject("authored");
    // The renderer is put on the object before the emitter, as in a scene that defines it itself.
    // The emitter must then use it and not add a second.
    o->AddComponent<ParticleSystemRenderer>();
    Add(QuietEmitter(), o);
    int renderers = 0;
    // The cast gives null for components of other types, and the comparison adds 1 for each
    // renderer found.
    for (const auto& c : o->components())
        renderers += dynamic_cast<ParticleSystemRenderer*>(c.get()) != nullptr;
    EXPECT_EQ(renderers, 1);
}

TEST_F(ParticleSystemTest, BadStorageSettingsAreClearErrors) {
    ParticleSystem* emitter = Add(QuietEmitter());
    emitter->main.maxParticles = -1;
    // Calls the simulation step directly, so the exception reaches the check without going through
    // an engine frame.
    EXPECT_THROW(emitter->OnSimulate(kStep), std::invalid_argument);
    // A valid limit is restored first, so the next throw can come only from the trail setting.
    emitter->main.maxParticles = 10;
    emitter->trails.enabled = true;
    emitter->trails.maxPointsPerTrail = 0;
    EXPECT_THROW(emitter->OnSimulate(kStep), std::invalid_argument);
}

TEST_F(ParticleSystemTest, GrowingMaxParticlesKeepsParticlesAndTrails) {
    auto ps = TrailEmitter(10);
    // The first Emit asks for five particles and gets the two that fit, without an error.
    ps->main.maxParticles = 2;
    ParticleSystem* emitter = Add(ps);
    emitter->Emit(5);
    EXPECT_EQ(emitter->particleCount(), 2);
    Run(30);
    // Uses the second trail, since a copy that kept just the first would pass a check on index 0.
    const int points = emitter->trailView().pointCount[1];
    emitter->main.maxParticles = 100;
    // No frame runs after the limit is raised, so Emit itself has to enlarge the storage: two old
    // particles plus five new ones make seven. It also means that no point was recorded meanwhile
    // and the old trail must have the same count as before.
    emitter->Emit(5);
    EXPECT_EQ(emitter->particleCount(), 7);
    EXPECT_EQ(emitter->trailView().pointCount[1], points);
    // Lowering the limit below the live count removes the surplus particles in the next frame.
    emitter->main.maxParticles = 3;
    Run(1);
    EXPECT_EQ(emitter->particleCount(), 3);
}

// A still particle whose trail records every frame (no minimum distance) wherever the test
// puts it, so each case lays the trail's points down one by one.
class TrailStorageTest : public ParticleSystemTest {
protected:
    // Emits one particle and returns the emitter, so the caller finds that particle at index 0.
    // Points leave the trail through the limit on their number, as the trail lifetime of 1000 s is
    // far beyond any run here.
    ParticleSystem* StillEmitter(int maxPoints) {
        auto ps = QuietEmitter();
        // With no speed a frame does not move the particle away from where the test put it, so the
        // recorded point is the written position itself.
        ps->main.startSpeed = {0, 0};
        ps->trails.enabled = true;
        ps->trails.lifetime = 1000;
        ps->trails.minVertexDistance = 0;
        ps->trails.maxPointsPerTrail = maxPoints;
        ParticleSystem* emitter = Add(ps);
        emitter->Emit(1);
        return emitter;
    }
    // Puts particle i at p and runs a frame; returns the time the point was recorded at.
    float Record(ParticleSystem* emitter, const glm::vec3& p, int i = 0) {
        // Writes into the live arrays and not through SetParticles, so nothing but this particle's
        // position changes. The write must come before the frame, which reads it when it records
        // the point.
        emitter->liveParticles().position[i] = p;
        Run(1);
        return emitter->emitterTime();
    }
};

// Every point of a trail, newest first, is the recorded one: its position within a 2048th
// of its distance from a point at most five recordings older (plus the float's own
// rounding), its time exactly.
void ExpectTrail(const TrailView& v, int i, const std::vector<glm::vec4>& recorded,
                 float stepLength) {
    // A failed assertion returns from this helper only, so callers that must stop have to check
    // for failure themselves.
    ASSERT_EQ(v.pointCount[i], static_cast<int>(recorded.size()));
    for (int k = 0; k < v.pointCount[i]; ++k) {
        SCOPED_TRACE("point " + std::to_string(k));
        // The list runs oldest to newest and the view the other way round. With three recordings,
        // point 0 is compared with entry 2 and point 2 with entry 0.
        const glm::vec4 want = recorded[recorded.size() - 1 - static_cast<std::size_t>(k)];
        const glm::vec4 got = v.Point(i, k);
        EXPECT_EQ(got.w, want.w);
        for (int c = 0; c < 3; ++c) {
            // For a step length of 0.15 the first term is about 0.00037. The second grows with the
            // coordinate and adds about 0.00012 at 1000, where the spacing of floats themselves
            // starts to matter.
            const float bound = 5 * stepLength / 2048 + std::abs(want[c]) * 1.2e-7f;
            // NaN equals nothing, and the difference of two equal infinities is NaN, so neither
            // would pass the tolerance check and both need a comparison of their own.
            if (std::isnan(want[c]))
                EXPECT_TRUE(std::isnan(got[c])) << "component " << c;
            else if (std::isinf(want[c]))
                EXPECT_EQ(got[c], want[c]) << "component " << c;
            else
                EXPECT_NEAR(got[c], want[c], bound) << "component " << c;
        }
    }
}

TEST_F(TrailStorageTest, PointsKeepTheirPrecisionAtEveryMagnitude) {
    struct Case {
        glm::vec3 origin;
        float step; // distance moved each frame
    };
    // The largest step is near the limit of the format: five steps of 12000 are 60000, still below
    // 65504, the largest finite half float, so these lines are never cut short.
    const Case cases[] = {{{0, 0, 0}, 0.001f},      {{0, 0, 0}, 0.1f},
                          {{1000, -50, 3}, 0.01f},  {{-3e4f, 2e4f, 1e5f}, 1.0f},
                          {{1e6f, 0, -1e6f}, 0.5f}, {{5, 5, 5}, 1000.0f},
                          {{0, 0, 0}, 12000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        // Room for 64 points against 40 frames, so nothing is overwritten and the test is about
        // precision alone.
        ParticleSystem* emitter = StillEmitter(64);
        std::vector<glm::vec4> recorded;
        for (int f = 0; f < 40; ++f) {
            // A curve, so no component's offsets are all the same.
            const float a = 0.3f * static_cast<float>(f);
            const glm::vec3 p =
                c.origin + c.step * glm::vec3(static_cast<float>(f), std::sin(a), -std::cos(a));
            // Record runs the frame while the entry is being built, so the position is stored
            // together with the time the engine gave that same point.
            recorded.emplace_back(p, Record(emitter, p));
        }
        // Along the curve a frame moves the particle about 1.04 steps, one along x and 0.3 around
        // a circle, so 1.5 steps is a safe upper bound.
        ExpectTrail(emitter->trailView(), 0, recorded, c.step * 1.5f);
        emitter->sceneObject().Destroy();
    }
}

// Quarter steps from anchors at most five recordings back are exact halves, so these
// trails come back bit for bit: any slot or line mixed up across a wrap shows.
TEST_F(TrailStorageTest, RingWrapsAcrossLinesKeepingTheNewestPoints) {
    struct Case {
        int maxPoints;
        int frames;
    };
    // The lengths sit around the places where the ring changes behaviour. For 64 points they fall
    // just below, at and above the limit, then at 72 and 73 frames, where the 72 slots are full
    // and the first is used again. Longer runs go round several times.
    const Case cases[] = {{1, 20},  {4, 3},   {4, 50},  {6, 13},  {7, 40},   {64, 63},
                          {64, 64}, {64, 65}, {64, 72}, {64, 73}, {64, 200}, {100, 333}};
    for (const Case& c : cases) {
        SCOPED_TRACE("keeping " + std::to_string(c.maxPoints) + ", frames " +
                     std::to_string(c.frames));
        ParticleSystem* emitter = StillEmitter(c.maxPoints);
        std::vector<glm::vec3> recorded;
        for (int f = 0; f < c.frames; ++f) {
            const float x = 0.25f * static_cast<float>(f);
            // The components differ in pattern: x and y change steadily in opposite directions and
            // z alternates, so a point read from a wrong slot cannot match in all of them.
            const glm::vec3 p(100.0f + x, -x, f % 2 == 0 ? 0.5f : 0.0f);
            recorded.push_back(p);
            Record(emitter, p);
        }
        const TrailView v = emitter->trailView();
        // Before the limit is reached every frame's point is still there: 3 frames with a limit of
        // 4 keep 3, while 73 frames with a limit of 64 keep 64.
        const int kept = std::min(c.maxPoints, c.frames);
        ASSERT_EQ(v.pointCount[0], kept);
        for (int k = 0; k < kept; ++k)
            EXPECT_EQ(glm::vec3(v.Point(0, k)), recorded[recorded.size() - 1 - k]) << k;
        emitter->sceneObject().Destroy();
    }
}

// A point too far from its line's anchor for half floats (or infinite) starts the next
// line early; the trail still holds every recent point, in order, and heals once the
// short line has left the ring. (No point is recorded after a NaN: no distance from it is
// ever far enough.)
TEST_F(TrailStorageTest, AJumpBeyondHalfFloatsStartsANewLine) {
    struct Case {
        int jumpAt;       // frame of the jump
        glm::vec3 jumpTo; // where the particle jumps and goes on from
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Jumps at frames 1 to 5 fall inside the first line of six, and frame 6 starts the second line
    // anyway. Frames 30 and 70 come after the 30 slots for 20 points (20 + 5 spare, in whole
    // lines) have been filled once. The value 65600 is barely beyond the half float range.
    const Case cases[] = {{1, {70000, 0, 0}},  {2, {0, -1e6f, 0}},   {3, {0, 0, 3e38f}},
                          {4, {70000, 0, 0}},  {5, {1e9f, 1e9f, 0}}, {6, {65600, 0, 0}},
                          {9, {-70000, 0, 0}}, {30, {0, 2e5f, 0}},   {3, {inf, 0, 0}},
                          {70, {0, 0, -inf}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("jump at " + std::to_string(c.jumpAt) + " to " + std::to_string(c.jumpTo.x) +
                     ", " + std::to_string(c.jumpTo.y) + ", " + std::to_string(c.jumpTo.z));
        constexpr int kMost = 20;
        ParticleSystem* emitter = StillEmitter(kMost);
        std::vector<glm::vec4> recorded;
        // The latest jump, at frame 70, leaves 50 more frames, enough to go round the 30 slots and
        // overwrite the short line.
        for (int f = 0; f < 120; ++f) {
            // An infinite place lasts one frame; a finite jump is where the particle goes
            // on from.
            const bool finite = std::isfinite(c.jumpTo.x + c.jumpTo.y + c.jumpTo.z);
            const bool jumped = finite ? f >= c.jumpAt : f == c.jumpAt;
            const glm::vec3 p = (jumped ? c.jumpTo : glm::vec3(0.0f)) +
                                glm::vec3(0.25f * static_cast<float>(f), 0.0f, 0.0f);
            recorded.emplace_back(p, Record(emitter, p));
            const TrailView v = emitter->trailView();
            // While a short line is in the ring the trail may keep up to five points fewer.
            const int want = std::min(f + 1, kMost);
            ASSERT_GE(v.pointCount[0], want - 5) << "frame " << f;
            ASSERT_LE(v.pointCount[0], want) << "frame " << f;
            // Takes as many of the latest recordings as the trail holds, so a shortened trail is
            // still checked for gaps and order, and not just for its length.
            const std::vector<glm::vec4> newest(recorded.end() - v.pointCount[0], recorded.end());
            SCOPED_TRACE("frame " + std::to_string(f));
            // The step length passed is the ordinary 0.25 and not the jump. A far point starts its
            // own line and is not stored as an offset from the old one, so the jump must not cost
            // any precision.
            ExpectTrail(v, 0, newest, 0.25f);
            // Leaves at the first bad frame; otherwise one fault would be reported again for the
            // remaining frames and cases.
            if (::testing::Test::HasFailure())
                return;
        }
        // Long after the jump the trail is whole again.
        EXPECT_EQ(emitter->trailView().pointCount[0], kMost);
        EXPECT_EQ(emitter->trailView().slotSpan[0], kMost);
        emitter->sceneObject().Destroy();
    }
}

// A dying particle's trail is copied into the orphan rings, and the last live particle's
// trail moves into the dead one's place: both copies keep every point, whether the
// trail wraps round its ring or not.
TEST_F(TrailStorageTest, CopiedTrailsKeepTheirPoints) {
    // The lengths cover a trail within one line (5), two full lines (12), the limit itself (64),
    // the last slots before the wrap (69 and 70) and trails that have wrapped once (75) or more
    // (150).
    for (int frames : {5, 12, 40, 64, 69, 70, 75, 150}) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        ParticleSystem* emitter = StillEmitter(64);
        emitter->trails.dieWithParticles = false;
        // StillEmitter has already emitted particle 0, so this one is particle 1, the one that
        // will move down when the first dies.
        emitter->Emit(1);
        std::vector<glm::vec3> first, second;
        for (int f = 0; f < frames; ++f) {
            const float x = 0.25f * static_cast<float>(f);
            first.emplace_back(x, 1.0f, 0.0f);
            second.emplace_back(-x, 0.0f, 2.0f);
            // Must precede Record, which runs the frame: both particles then have their new places
            // when the points are recorded.
            emitter->liveParticles().position[1] = second.back();
            Record(emitter, first.back());
        }
        // The first particle dies this frame: the second takes its place.
        std::vector<Particle> records = Particles(*emitter);
        // Shorter than a frame, so the particle dies in the next one.
        records[0].remainingLifetime = 1e-4f;
        emitter->SetParticles(records, 2);
        second.emplace_back(-0.25f * static_cast<float>(frames), 0.0f, 2.0f);
        // Set after SetParticles, which writes back whole records and would overwrite this with
        // the old position.
        emitter->liveParticles().position[1] = second.back();
        Run(1);
        ASSERT_EQ(emitter->particleCount(), 1);
        const TrailView live = emitter->trailView();
        const TrailView orphans = emitter->orphanTrailView();
        ASSERT_EQ(orphans.trailCount, 1);
        // The dying particle records nothing in its last frame while the survivor does: after 5
        // frames the orphan has 5 points and the live trail 6, until both reach the limit of 64.
        const int kept = std::min(frames, 64);
        ASSERT_EQ(orphans.pointCount[0], kept);
        ASSERT_EQ(live.pointCount[0], std::min(frames + 1, 64));
        for (int k = 0; k < kept; ++k)
            EXPECT_EQ(glm::vec3(orphans.Point(0, k)), first[first.size() - 1 - k]) << k;
        // Live index 0 now refers to the second particle, so its points must match the second
        // list.
        for (int k = 0; k < live.pointCount[0]; ++k)
            EXPECT_EQ(glm::vec3(live.Point(0, k)), second[second.size() - 1 - k]) << k;
        emitter->sceneObject().Destroy();
    }
}

TEST(CurveTest, EvaluatesLinearlyAndClampsAtTheEnds) {
    struct Case {
        float t;
        float expected;
    };
    Curve curve;
    curve.keys = {{0.2f, 1}, {0.6f, 3}, {1, 0}};
    // Between keys the value is mixed by distance: 0.4 lies halfway from 0.2 to 0.6 and gives 2,
    // and 0.8 lies halfway from 0.6 to 1 and gives 1.5. Times outside the keys take the value of
    // the nearest end.
    const Case cases[] = {{-1, 1}, {0.2f, 1}, {0.4f, 2}, {0.6f, 3}, {0.8f, 1.5f}, {2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-5f);
    }
    EXPECT_EQ(curve.MaxValue(), 3.0f);
    // A curve without keys is valid and evaluates to 1, not 0.
    EXPECT_EQ(Curve{{}}.Evaluate(0.5f), 1.0f);
}

// Records what VisitFields offers and writes values back by name.
class Recorder : public FieldVisitor {
public:
    using FieldVisitor::Visit;
    // Maps a field's name to the kind of overload that received it, so the wrong type for a field
    // shows as a wrong word.
    std::map<std::string, std::string> kinds;
    void Visit(std::string_view n, bool&) override { kinds[std::string(n)] = "bool"; }
    // The fields come by reference, so assigning here changes the visited emitter itself. The test
    // reads those settings afterwards to show that writing works as well as listing.
    void Visit(std::string_view n, std::int32_t& v) override {
        kinds[std::string(n)] = "int";
        if (n == "maxParticles")
            v = 77;
    }
    void Visit(std::string_view n, float& v) override {
        kinds[std::string(n)] = "float";
        if (n == "trailWidth")
            v = 0.25f;
    }
    void Visit(std::string_view n, glm::vec2& v) override {
        kinds[std::string(n)] = "vec2";
        if (n == "startLifetime")
            v = {2, 3};
    }
    void Visit(std::string_view n, glm::vec3&) override { kinds[std::string(n)] = "vec3"; }
    void Visit(std::string_view n, Gradient&) override { kinds[std::string(n)] = "gradient"; }
    void Visit(std::string_view n, ColorSetting&) override { kinds[std::string(n)] = "minmax"; }
    void Visit(std::string_view n, Material&) override { kinds[std::string(n)] = "material"; }
    // Written with the later key first, so that the emitter has to put the keys in order after the
    // visit.
    void Visit(std::string_view n, std::vector<glm::vec2>& v) override {
        kinds[std::string(n)] = "keys";
        v = {{1, 0}, {0, 2}};
    }
    // Enumerations arrive as integers, and the number written back becomes the setting's new
    // value.
    void VisitEnum(std::string_view n, std::int32_t& v,
                   std::initializer_list<std::string_view>) override {
        kinds[std::string(n)] = "enum";
        if (n == "simulationSpace")
            v = 1;
    }
};

TEST_F(ParticleSystemTest, FieldsAreVisitedUnderFlatNames) {
    ParticleSystem* emitter = Add(QuietEmitter());
    Recorder rec;
    emitter->VisitFields(rec);
    const std::map<std::string, std::string> expected = {
        {"maxParticles", "int"},        {"startLifetime", "vec2"},
        {"startSpeed", "vec2"},         {"startSize", "vec2"},
        {"startColor", "minmax"},       {"simulationSpace", "enum"},
        {"simulationSpeed", "float"},   {"gravityModifier", "float"},
        {"playOnAwake", "bool"},        {"emissionEnabled", "bool"},
        {"rateOverTime", "float"},      {"shape", "enum"},
        {"shapeRadius", "float"},       {"shapeAngle", "float"},
        {"shapeBoxSize", "vec3"},       {"emitFromEdge", "bool"},
        {"trailsEnabled", "bool"},      {"trailLifetime", "float"},
        {"minVertexDistance", "float"}, {"trailWorldSpace", "bool"},
        {"dieWithParticles", "bool"},   {"sizeAffectsWidth", "bool"},
        {"trailWidth", "float"},        {"widthOverTrail", "keys"},
        {"colorOverTrail", "gradient"}, {"colorOverLifetime", "minmax"},
        {"maxPointsPerTrail", "int"}};
    for (const auto& [name, kind] : expected) {
        SCOPED_TRACE(name);
        // Looking up a name that was never visited yields an empty string, so a missing field
        // fails here like one of the wrong kind.
        EXPECT_EQ(rec.kinds[name], kind);
    }
    EXPECT_EQ(emitter->main.maxParticles, 77);
    // A range travels as a two-part vector: x becomes the minimum and y the maximum.
    EXPECT_EQ(emitter->main.startLifetime.min, 2.0f);
    EXPECT_EQ(emitter->main.startLifetime.max, 3.0f);
    EXPECT_EQ(emitter->main.simulationSpace, SimulationSpace::World);
    // The name used by the visitor differs from the member's: trailWidth is the width multiplier.
    EXPECT_EQ(emitter->trails.widthMultiplier, 0.25f);
    // Authored keys out of order are sorted by time.
    EXPECT_EQ(emitter->trails.widthOverTrail.keys.front(), glm::vec2(0, 2));

    // A new recorder, so that names collected from the emitter cannot satisfy the checks on the
    // renderer.
    Recorder rr;
    emitter->renderer()->VisitFields(rr);
    EXPECT_EQ(rr.kinds["trailMaterial"], "material");
    EXPECT_EQ(rr.kinds["material"], "material");
    EXPECT_EQ(rr.kinds["renderParticles"], "bool");
    EXPECT_EQ(rr.kinds["textureMode"], "enum");
}

} // namespace
} // namespace wp
