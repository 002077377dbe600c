// The particle path follower on a straight diagonal spline, called directly after all
// per-frame updates so the emitter's own ageing does not blur the expected positions.
#include "motion/ParticlesFollowBezier.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace wp {
namespace {

// Gives particles chosen lifetimes, runs the follower and reads positions and custom slots back.
// Strict mode places a particle by its age alone. Relaxed mode remembers the last spline point in
// Custom1 and a row of mirror signs in Custom2, where a nonzero w marks the entry as filled, and
// pushes the particle by the change of the point. Make must come first, then SetLive, then
// SetSlot, because a slot is written for the particles alive at that moment. Loops destroy the
// emitter object after each case and make a new one.
void ExpectVecNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The spline lasts for the whole test, while each Make replaces the three emitter pointers. They
// are plain pointers to things the scene object owns, so after emitterObject->Destroy() they must
// not be used until the next Make.
class ParticlesFollowBezierTest : public ::testing::Test {
protected:
    ParticlesFollowBezierTest() {
        engine.time().SetFixedStep(1.0f / 60.0f);
        // From the shape object's origin, (0, 5, 0) in the world, to 10 units along (1, 1, 1).
        SceneObject* shapeObject = engine.scene().CreateObject("shape");
        shapeObject->SetLocalPosition(kSplineStart);
        spline = shapeObject->AddComponent<Spline>();
        spline->SetPoints({BezierPoint{{0, 0, 0}}, BezierPoint{{10, 10, 10}}});
    }

    // An emitter that does nothing by itself, and the follower beside it.
    void Make(FollowMode mode, bool randomDirection = true, int maxParticles = 16) {
        emitterObject = engine.scene().CreateObject("emitter");
        emitterObject->SetLocalPosition(kEmitterAt);
        // The maximum is set before the components are added, because the follower sizes its
        // buffer when it is created. The emitter goes onto the object first, so the follower finds
        // it there.
        auto ps = std::make_shared<ParticleSystem>();
        ps->main.maxParticles = maxParticles;
        ps->main.playOnAwake = false;
        ps->main.startSpeed = {0, 0};
        ps->emission.enabled = false;
        emitterObject->AddComponent(ps);
        emitter = ps.get();
        auto f = std::make_shared<ParticlesFollowBezier>();
        f->followMode = mode;
        f->randomDirection = randomDirection;
        emitterObject->AddComponent(f);
        follower = f.get();
        // Set after the follower joins the object: the initial size of its buffer does not depend
        // on a spline.
        follower->spline = spline;
    }

    // Live particles at the origin with these (remaining, start) lifetimes.
    void SetLive(const std::vector<glm::vec2>& lifetimes) {
        // Emit creates the particles with the emitter's own values. The loop then overwrites
        // position and lifetimes in a copy, which has to be handed back through SetParticles to
        // take effect.
        emitter->Emit(static_cast<int>(lifetimes.size()));
        std::vector<Particle> ps = Live();
        for (std::size_t i = 0; i < ps.size(); ++i) {
            ps[i].position = glm::vec3(0.0f);
            ps[i].remainingLifetime = lifetimes[i].x;
            ps[i].startLifetime = lifetimes[i].y;
        }
        emitter->SetParticles(ps, static_cast<int>(ps.size()));
    }
    std::vector<Particle> Live() const {
        std::vector<Particle> out(static_cast<std::size_t>(emitter->particleCount()));
        emitter->GetParticles(out);
        return out;
    }
    std::vector<glm::vec4> Slot(CustomSlot slot) const {
        std::vector<glm::vec4> out;
        emitter->GetCustomSlot(out, slot);
        return out;
    }
    // Gives every live particle the same value; with no particles alive it writes nothing.
    void SetSlot(CustomSlot slot, const glm::vec4& value) {
        std::vector<glm::vec4> data(static_cast<std::size_t>(emitter->particleCount()), value);
        emitter->SetCustomSlot(data, slot);
    }
    // The spline's own answer: these tests are about where the follower puts particles.
    glm::vec3 SplineAt(float t) const { return spline->GetPoint(t); }

    // The spline's start and the emitter differ in all three coordinates, so a missing anchor
    // offset would show on each axis.
    const glm::vec3 kSplineStart{0, 5, 0};
    const glm::vec3 kEmitterAt{1, 2, 3};
    Engine engine;
    Spline* spline = nullptr;
    SceneObject* emitterObject = nullptr;
    ParticleSystem* emitter = nullptr;
    ParticlesFollowBezier* follower = nullptr;
};

TEST_F(ParticlesFollowBezierTest, StrictPlacesEachParticleByAgeWithTheStartOnTheEmitter) {
    struct Case {
        const char* name;
        bool firstToLast;
        glm::vec2 lifetime; // remaining, start
        float t;
    };
    // The parameter is 1 - remaining / start from first to last, and remaining / start the other
    // way. {1, 2} gives 0.5 and {0.5, 2} reversed gives 0.25.
    const Case cases[] = {
        {"half life", true, {1, 2}, 0.5f},
        {"newborn", true, {2, 2}, 0.0f},
        {"about to die", true, {0, 2}, 1.0f},
        {"newborn, last to first", false, {2, 2}, 1.0f},
        {"quarter left, last to first", false, {0.5f, 2}, 0.25f},
        // No start lifetime: treated as newborn, at the start of its run.
        {"zero start lifetime", true, {0, 0}, 0.0f},
        {"zero start lifetime, last to first", false, {0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(FollowMode::Strict);
        follower->firstToLast = c.firstToLast;
        SetLive({c.lifetime});
        follower->OnLateUpdate();
        const Particle p = Live().at(0);
        // The spline's start is anchored at the emitter object whichever way particles run.
        ExpectVecNear(p.position, SplineAt(c.t) - SplineAt(0.0f) + kEmitterAt);
        EXPECT_EQ(Slot(CustomSlot::Custom1).at(0), glm::vec4(0.0f)); // slots untouched
        emitterObject->Destroy();
    }
}

TEST_F(ParticlesFollowBezierTest, RelaxedFirstFrameRecordsThePointWithoutMoving) {
    Make(FollowMode::Relaxed);
    // With a limit of 1 just the first row, (1, 1, 1), can be drawn, so the expected signs are
    // known without following the generator.
    follower->maxRan = 1;
    SetLive({{1, 2}, {0, 0}});
    follower->OnLateUpdate();
    const std::vector<Particle> ps = Live();
    const std::vector<glm::vec4> data = Slot(CustomSlot::Custom1);
    const std::vector<glm::vec4> dirs = Slot(CustomSlot::Custom2);
    // There is no earlier point to measure a change from, so this pass leaves the particles at the
    // origin and marks their Custom1 entry as filled.
    ExpectVecNear(ps[0].position, glm::vec3(0.0f));
    ExpectVecNear(ps[1].position, glm::vec3(0.0f));
    ExpectVecNear(glm::vec3(data[0]), SplineAt(0.5f));
    EXPECT_EQ(data[0].w, 1.0f);
    // The zero-lifetime particle records a finite point: the start.
    ExpectVecNear(glm::vec3(data[1]), SplineAt(0.0f));
    EXPECT_EQ(dirs[0], glm::vec4(1, 1, 1, 1)); // its row, for the frames to come
}

TEST_F(ParticlesFollowBezierTest, RelaxedPushesTwiceTheMirroredChangeOfThePoint) {
    const glm::vec3 step{0.1f, 0.2f, 0.3f};
    struct Case {
        const char* name;
        bool randomDirection;
        glm::vec4 signs; // slot 2 before the pass
        glm::vec3 factor;
    };
    // Every case starts at (7, 8, 9) with a change of (0.1, 0.2, 0.3). Row 1 flips x, so the
    // particle ends at (6.8, 8.4, 9.6). In the last case the same kind of signs is present but
    // must have no effect.
    const Case cases[] = {
        {"row 0", true, {1, 1, 1, 1}, {1, 1, 1}},
        {"row 1", true, {-1, 1, 1, 1}, {-1, 1, 1}},
        {"row 5", true, {1, -1, -1, 1}, {1, -1, -1}},
        {"row 7", true, {-1, -1, -1, 1}, {-1, -1, -1}},
        {"no random directions: slot 2 ignored", false, {-1, -1, -1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(FollowMode::Relaxed, c.randomDirection);
        SetLive({{1, 2}});
        std::vector<Particle> ps = Live();
        ps[0].position = {7, 8, 9};
        emitter->SetParticles(ps, 1);
        // Plants a last point lying one step behind the present one. The w of 1 is needed: with 0
        // the pass would record the point and push nothing.
        SetSlot(CustomSlot::Custom1, glm::vec4(SplineAt(0.5f) - step, 1.0f));
        SetSlot(CustomSlot::Custom2, c.signs);
        follower->OnLateUpdate();
        ExpectVecNear(Live().at(0).position, glm::vec3(7, 8, 9) + 2.0f * step * c.factor);
        // The reference is the plain point; the signs stay with the particle.
        const glm::vec4 data = Slot(CustomSlot::Custom1).at(0);
        ExpectVecNear(glm::vec3(data), SplineAt(0.5f));
        EXPECT_EQ(Slot(CustomSlot::Custom2).at(0), c.signs);
        emitterObject->Destroy();
    }
}

// Every particle has an earlier point but no row yet, so a single pass both draws the signs and
// pushes with them.
TEST_F(ParticlesFollowBezierTest, MirrorRowIsDrawnOnceAndAppliesAtOnce) {
    Make(FollowMode::Relaxed);
    SetLive({{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}});
    const glm::vec3 step{0.1f, 0.2f, 0.3f};
    SetSlot(CustomSlot::Custom1, glm::vec4(SplineAt(0.5f) - step, 1.0f));
    const glm::vec3 rows[] = {{+1, +1, +1}, {-1, +1, +1}, {+1, -1, +1}, {+1, +1, -1}, {-1, -1, +1},
                              {+1, -1, -1}, {-1, +1, -1}, {-1, -1, -1}, {+1, +1, +1}};
    Random draws = engine.random(); // the same sequence the follower will draw from
    follower->OnLateUpdate();
    const std::vector<Particle> ps = Live();
    const std::vector<glm::vec4> dirs = Slot(CustomSlot::Custom2);
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        // The upper bound is exclusive, so the index runs from 0 to 8. One number is used per
        // particle, in order. The ninth row equals the first, so two of the nine draws leave a
        // particle unmirrored.
        const glm::vec3 signs = rows[draws.Range(0, 9)];
        EXPECT_EQ(dirs[i], glm::vec4(signs, 1.0f));
        ExpectVecNear(ps[i].position, 2.0f * step * signs);
    }
    // Later frames keep the rows: nothing more is drawn.
    const Random before = engine.random();
    follower->OnLateUpdate();
    EXPECT_EQ(Slot(CustomSlot::Custom2), dirs);
    // The next number is taken from copies, which compares the two generator states without moving
    // the engine's own.
    Random after = engine.random();
    Random same = before;
    EXPECT_EQ(after.NextU32(), same.NextU32());
}

// Hundreds of particles in every state at once, against the rule applied one particle at a
// time with single spline lookups: every particle must come out exactly so, wherever it sits
// in the emitter's arrays.
TEST_F(ParticlesFollowBezierTest, EveryParticleOfAFullEmitterFollowsTheRuleExactly) {
    const glm::vec3 rows[] = {{+1, +1, +1}, {-1, +1, +1}, {+1, -1, +1}, {+1, +1, -1}, {-1, -1, +1},
                              {+1, -1, -1}, {-1, +1, -1}, {-1, -1, -1}, {+1, +1, +1}};
    struct Case {
        const char* name;
        FollowMode mode;
        bool firstToLast;
        bool randomDirection;
        int count;
    };
    // None of the counts is a multiple of four, so code that handled particles in blocks would
    // also have to get the remainder right. The last case is small enough to be nearly all
    // remainder.
    const Case cases[] = {
        {"relaxed, mirrored", FollowMode::Relaxed, true, true, 601},
        {"relaxed, mirrored, last to first", FollowMode::Relaxed, false, true, 258},
        {"relaxed, unmirrored", FollowMode::Relaxed, true, false, 515},
        {"strict", FollowMode::Strict, true, true, 601},
        {"strict, last to first", FollowMode::Strict, false, true, 259},
        {"a few", FollowMode::Relaxed, true, true, 7},
    };
    // Lifetimes (remaining, start) that stress the parameter: ends, none, beyond the ends.
    const glm::vec2 odd[] = {{0, 2}, {2, 2}, {0, 0}, {1, 0}, {3, 2}, {-1, 2}, {1e-8f, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.mode, c.randomDirection, c.count);
        follower->firstToLast = c.firstToLast;
        // A fixed seed gives the same particles on every run, so a failure can be repeated.
        Random random(11);
        std::vector<glm::vec2> lifetimes;
        // Every fifth particle takes the next odd pair: index 0 the first, 5 the second, and 35
        // the first again. The others start with 4 s and have a random part of it left.
        for (int i = 0; i < c.count; ++i)
            lifetimes.push_back(i % 5 == 0 ? odd[(i / 5) % std::size(odd)]
                                           : glm::vec2(random.Range(0.0f, 4.0f), 4.0f));
        SetLive(lifetimes);
        std::vector<Particle> before = Live();
        // Entries not filled below stay zero, the state of a fresh particle. The two slots are
        // filled by different divisors, 2 and 3, so all four combinations of processed and drawn
        // occur within any six neighbours.
        std::vector<glm::vec4> data(before.size()), dirs(before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            before[i].position = {random.Range(-5.0f, 5.0f), random.Range(-5.0f, 5.0f), 0.25f};
            // Half processed at some earlier point; two thirds with a row already drawn. A w
            // of -0 is still 0: not processed, no row.
            if (i % 2 == 0)
                data[i] = glm::vec4(random.Range(-9.0f, 9.0f), random.Range(-9.0f, 9.0f), 1, 1);
            else if (i % 7 == 3)
                data[i] = glm::vec4(random.Range(-9.0f, 9.0f), 2, 3, -0.0f);
            // Particle 4, for example, gets signs with a w of -0. They look like a row but do not
            // count as one, so in mirrored mode a new row is drawn for it.
            if (i % 3 != 1)
                dirs[i] = glm::vec4(rows[random.Range(0, 9)], 1.0f);
            else if (i % 4 == 0)
                dirs[i] = glm::vec4(-1, -1, 1, -0.0f);
        }
        emitter->SetParticles(before, static_cast<int>(before.size()));
        emitter->SetCustomSlot(data, CustomSlot::Custom1);
        emitter->SetCustomSlot(dirs, CustomSlot::Custom2);
        // Copied after the whole setup and right before the pass, so numbers drawn earlier cannot
        // shift the expected sequence.
        Random draws = engine.random();
        follower->OnLateUpdate();

        const std::vector<Particle> after = Live();
        const std::vector<glm::vec4> dataAfter = Slot(CustomSlot::Custom1);
        const std::vector<glm::vec4> dirsAfter = Slot(CustomSlot::Custom2);
        ASSERT_EQ(after.size(), before.size());
        // Adding this moves the spline's start onto the emitter. Strict mode alone uses it;
        // relaxed mode works with differences, in which a constant offset cancels out.
        const glm::vec3 offset = kEmitterAt - SplineAt(0.0f);
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE("particle " + std::to_string(i));
            // Without a start lifetime the ratio counts as 1, a newborn, which also keeps the
            // division from producing an infinite or undefined value.
            const float ratio = before[i].startLifetime > 0.0f
                                    ? before[i].remainingLifetime / before[i].startLifetime
                                    : 1.0f;
            const glm::vec3 point = SplineAt(c.firstToLast ? 1.0f - ratio : ratio);
            if (c.mode == FollowMode::Strict) {
                // Exact comparison, so the follower has to form the offset first and then add it;
                // another order of the sums could round differently.
                EXPECT_EQ(after[i].position, point + offset);
                EXPECT_EQ(dataAfter[i], data[i]);
                EXPECT_EQ(dirsAfter[i], dirs[i]);
                continue;
            }
            glm::vec4 dir = dirs[i];
            // A number is consumed just for particles without a row, in index order. One draw too
            // many or too few would shift the signs of all later particles.
            if (c.randomDirection && dir.w == 0.0f)
                dir = glm::vec4(rows[draws.Range(0, 9)], 1.0f);
            glm::vec3 expected = before[i].position;
            if (data[i].w != 0.0f) {
                glm::vec3 push = point - glm::vec3(data[i]);
                if (c.randomDirection)
                    push *= glm::vec3(dir);
                // Added twice rather than doubled and added once, because the two ways can differ
                // in the last bit and the comparison below is exact.
                expected += push;
                expected += push;
            }
            EXPECT_EQ(after[i].position, expected);
            EXPECT_EQ(dataAfter[i], glm::vec4(point, 1.0f));
            // Without random directions the slot must keep its old content, including the entries
            // that hold no row.
            EXPECT_EQ(dirsAfter[i], c.randomDirection ? dir : dirs[i]);
        }
        emitterObject->Destroy();
    }
}

TEST_F(ParticlesFollowBezierTest, MaxRanOfOneOrLessNeverMirrors) {
    // Zero and negative limits behave like 1 and leave the first row alone. Twelve particles make
    // a chance pass negligible: if all nine rows were open, each would come out unmirrored with
    // odds of just 2 in 9.
    for (int maxRan : {1, 0, -3}) {
        SCOPED_TRACE("maxRan " + std::to_string(maxRan));
        Make(FollowMode::Relaxed);
        follower->maxRan = maxRan;
        SetLive(std::vector<glm::vec2>(12, glm::vec2(1, 2)));
        follower->OnLateUpdate();
        for (const glm::vec4& d : Slot(CustomSlot::Custom2))
            EXPECT_EQ(d, glm::vec4(1, 1, 1, 1));
        emitterObject->Destroy();
    }
}

// The first pass records the point and the second pushes, so both branches are shown to leave the
// slot alone.
TEST_F(ParticlesFollowBezierTest, WithoutRandomDirectionsSlotTwoIsNeverWritten) {
    Make(FollowMode::Relaxed, false);
    SetLive({{1, 2}});
    follower->OnLateUpdate();
    follower->OnLateUpdate();
    EXPECT_EQ(Slot(CustomSlot::Custom2).at(0), glm::vec4(0.0f));
    EXPECT_EQ(Slot(CustomSlot::Custom1).at(0).w, 1.0f);
}

TEST_F(ParticlesFollowBezierTest, BufferGrowsToTheEmitterMaximumUpToTheCap) {
    struct Case {
        int atCreation;
        int later;
        std::size_t expected;
    };
    // The cap of 25000 limits growth, not the size at creation: a buffer made for 30000 keeps that
    // size, while one made for 1000 stops at 25000. The last case shows that a lower maximum does
    // not shrink it.
    const Case cases[] = {
        {1000, 30000, 25000}, {30000, 30000, 30000}, {1000, 2000, 2000}, {2000, 1000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.atCreation) + " then " + std::to_string(c.later));
        Make(FollowMode::Relaxed, true, c.atCreation);
        EXPECT_EQ(follower->particles.size(), static_cast<std::size_t>(c.atCreation));
        emitter->main.maxParticles = c.later;
        follower->OnLateUpdate(); // no live particles: nothing to move, still runs
        EXPECT_EQ(follower->particles.size(), c.expected);
        emitterObject->Destroy();
    }
}

// A maximum the emitter refuses (beyond its bound, or negative) must not size the buffer:
// the emitter keeps what it accepted, and so does every follower, old or new.
TEST_F(ParticlesFollowBezierTest, BufferNeverOutgrowsWhatTheEmitterAccepted) {
    // The values reach from just above a million to the largest int. The -1 matters because a
    // negative number turned into an unsigned size would become enormous.
    for (const int asked : {50'000'000, 2'147'483'647, 1'000'001, -1}) {
        SCOPED_TRACE("asked for " + std::to_string(asked));
        Make(FollowMode::Relaxed, true, 1000);
        SetLive({{1, 2}, {1, 2}});
        emitter->main.maxParticles = asked;
        EXPECT_EQ(emitter->acceptedMaxParticles(), 1000);
        // Created after the refused request, so its very first sizing already has to use the
        // accepted 1000 and not the number in main.
        auto* late = emitterObject->AddComponent<ParticlesFollowBezier>();
        late->spline = spline;
        EXPECT_EQ(late->particles.size(), 1000u);
        for (ParticlesFollowBezier* f : {follower, late}) {
            f->OnLateUpdate();
            EXPECT_EQ(f->particles.size(), 1000u);
            // Capacity is checked as well as size, since reserving for the refused number would
            // use the memory without showing in the size.
            EXPECT_LE(f->particleData.capacity(), 1000u);
            EXPECT_LE(f->particleData2.capacity(), 1000u);
        }
        EXPECT_EQ(emitter->particleCount(), 2); // still followed, none lost
        emitterObject->Destroy();
    }
}

TEST_F(ParticlesFollowBezierTest, NothingHappensWithoutSplineOrEmitter) {
    for (const char* missing : {"spline", "emitter"}) {
        SCOPED_TRACE(missing);
        Make(FollowMode::Strict, true, 4);
        SetLive({{1, 2}});
        // Raised above the 4 of creation so that a pass which did run would show as a grown
        // buffer.
        emitter->main.maxParticles = 100;
        if (std::string(missing) == "spline")
            follower->spline = nullptr;
        else
            emitterObject->DestroyComponent(*emitter);
        follower->OnLateUpdate();
        EXPECT_EQ(follower->particles.size(), 4u); // not even the buffer grows
        // Positions can be read back in this case alone; in the other the emitter has been
        // destroyed and its pointer is dead.
        if (std::string(missing) == "spline")
            ExpectVecNear(Live().at(0).position, glm::vec3(0.0f));
        emitterObject->Destroy();
    }
}

TEST_F(ParticlesFollowBezierTest, RunsAfterTheFrameUpdatesInTheEngine) {
    Make(FollowMode::Strict);
    SetLive({{100, 100}});
    // Moved after the follower was made, so the anchor has to be read in the frame itself and not
    // kept from creation.
    emitterObject->SetLocalPosition({-4, 0, 0});
    engine.Step(0);
    // Aged by one step during the frame, then placed: just past the spline's start.
    const float t = 1.0f - (100.0f - 1.0f / 60.0f) / 100.0f;
    ExpectVecNear(Live().at(0).position, glm::vec3(-4, 0, 0) + SplineAt(t) - SplineAt(0.0f));
}

} // namespace
} // namespace wp
