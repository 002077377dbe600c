// The particle emitter with trails, simulated on the CPU. Live particles are stored as
// structure of arrays; components copy them out as records and write them back, or work
// on a few of the arrays in place. Each
// particle carries two custom 4-vector slots and a trail: the positions it passed, kept
// for the trail lifetime, coloured at draw time from the trail colour over lifetime.
#pragma once

#include "platform/engine/BitCast.h"
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Gradient.h"
#include "platform/engine/HalfFloat.h"
#include "platform/engine/Random.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace wp {

class ParticleSystemRenderer;

// One particle as components see it.
struct Particle {
    glm::vec3 position{0.0f}; // in the emitter's simulation space
    glm::vec3 velocity{0.0f}; // units per second
    float remainingLifetime = 0;
    float startLifetime = 0;
    float startSize = 1;
    RgbaF startColor{1, 1, 1, 1};
    std::uint32_t randomSeed = 0;
};

enum class SimulationSpace { Local, World };
enum class EmitterShape { Point, Circle, Sphere, Cone, Box };
enum class StopBehavior { StopEmitting, StopEmittingAndClear };
enum class CustomSlot { Custom1 = 1, Custom2 = 2 };

// A value that is constant or a random pick between two constants.
struct RandomRange {
    float min = 1;
    float max = 1;
};

struct EmitterSettings {
    int maxParticles = 1000;
    RandomRange startLifetime{5, 5}; // seconds
    RandomRange startSpeed{5, 5};    // units per second along the emission direction
    RandomRange startSize{1, 1};     // world units
    ColorSetting startColor;
    SimulationSpace simulationSpace = SimulationSpace::Local;
    float simulationSpeed = 1; // multiplies the frame step
    float gravityModifier = 0; // times (0, -9.81, 0)
    bool playOnAwake = true;
};

struct EmissionSettings {
    bool enabled = true;
    float rateOverTime = 10; // particles per second
};

struct ShapeSettings {
    bool enabled = true;
    EmitterShape shape = EmitterShape::Sphere;
    float radius = 1;          // world units
    float angle = 25;          // degrees, cone only
    glm::vec3 boxSize{1.0f};   // box only
    bool emitFromEdge = false; // circle and sphere: on the rim or surface only
};

// A curve of (time, value) keys, 0..1 in time, blended linearly.
struct Curve {
    std::vector<glm::vec2> keys{{0, 1}, {1, 1}}; // sorted by time
    // Linear between neighbouring keys, the end values beyond the ends; an empty curve is
    // the constant 1.
    float Evaluate(float t) const;
    // The largest value the curve takes (1 when empty).
    float MaxValue() const;
};

struct TrailSettings {
    bool enabled = false;
    float lifetime = 1;             // seconds a trail point lives (trail length in time)
    float minVertexDistance = 0.1f; // world units between recorded points
    bool worldSpace = true;         // points stay where they were recorded
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    float widthMultiplier = 1;      // world units (times the particle size if sizeAffectsWidth)
    Curve widthOverTrail;           // 0 at the head (the particle), 1 at the tail
    Gradient colorOverTrail;        // multiplies the colour along the trail, 0 head .. 1 tail
    ColorSetting colorOverLifetime; // the whole trail's colour at the particle's normalised age
    int maxPointsPerTrail = 64;     // storage bound per particle
};

// One 64-byte line of a trail ring: up to kPoints recorded points of one trail. Slot 0 is
// the anchor, the line's first point, exact; slot j > 0 holds its point's x, y, z minus the
// anchor's in half floats, and its time as the number of floats from the anchor's time up
// to it (times never fall, so this is exact). A slot whose count is kNoPoint holds no
// point: the line was closed early because a point did not fit.
struct alignas(64) TrailLine {
    static constexpr int kPoints = 6;
    static constexpr std::uint32_t kNoPoint = 0xffffff;
    glm::vec4 anchor{0.0f}; // xyz in trail space, w time recorded
    std::array<std::array<Half, 3>, kPoints - 1>
        offsets{};                                    // slots 1..5: x, y, z minus the anchor's
    std::array<std::uint16_t, kPoints - 1> timeLow{}; // slots 1..5: the time's float count,
    std::array<std::uint8_t, kPoints - 1> timeHigh{}; // low 16 and high 8 bits

    std::uint32_t TimeCount(int slot) const {
        const auto j = static_cast<std::size_t>(slot - 1);
        return timeLow[j] | static_cast<std::uint32_t>(timeHigh[j]) << 16;
    }
    bool HoldsPoint(int slot) const { return slot == 0 || TimeCount(slot) != kNoPoint; }
    float Time(int slot) const {
        return slot == 0
                   ? anchor.w
                   : BitCast<float>(BitCast<std::uint32_t>(anchor.w) + TimeCount(slot));
    }
    glm::vec4 Point(int slot) const {
        if (slot == 0)
            return anchor;
        const auto j = static_cast<std::size_t>(slot - 1);
        const glm::vec4 d = FromHalf4({offsets[j][0], offsets[j][1], offsets[j][2], 0});
        return {glm::vec3(anchor) + glm::vec3(d), Time(slot)};
    }
};
static_assert(sizeof(TrailLine) == 64);

// The bookkeeping of one trail, one 64-byte line that the recorder streams through each
// frame: where its newest and oldest points are in its ring, the head line's anchor (so
// that recording writes to the ring without reading it), the newest point exact (for the
// distance test) and the times of the points in the oldest point's line, decoded.
struct alignas(64) TrailState {
    static constexpr int kPoints = TrailLine::kPoints;
    glm::vec4 anchor{0.0f};                   // of the newest point's line
    glm::vec3 newest{0.0f};                   // the newest point's position, exact
    std::int16_t headLine = 0, headSlot = 0;  // the newest point: its line, slot in it
    std::int16_t tailLine = 0, tailSlot = 0;  // the oldest point
    std::int16_t count = 0;                   // points kept
    std::int16_t span = 0;                    // slots from the oldest point to the newest
    std::array<float, kPoints> tailTimes{};   // times of the oldest point's line
    std::int32_t head() const { return headLine * kPoints + headSlot; }
};
static_assert(sizeof(TrailState) == 64);

// One number of every trail's TrailState, read as trail i's: v.pointCount[i].
template <std::int32_t (*kRead)(const TrailState&)> struct TrailColumn {
    const TrailState* states = nullptr;
    std::int32_t operator[](int i) const { return kRead(states[i]); }
};
namespace trail_column {
inline std::int32_t Head(const TrailState& s) { return s.head(); }
inline std::int32_t Count(const TrailState& s) { return s.count; }
inline std::int32_t Span(const TrailState& s) { return s.span; }
} // namespace trail_column

// What the renderer reads to draw trails, valid until the emitter next changes (the next
// simulation step, Emit, SetParticles, Clear). The engine fills it after the frame's trail
// recording, so between that and the next frame it shows this frame's state.
//
// Trail i (0 <= i < trailCount) has pointCount[i] recorded points (0..most points a trail
// keeps); Point(i, 0) is the newest, Point(i, pointCount[i] - 1) the oldest. A point is xyz
// = position in trail space, within a 2048th of its distance from the first point of its
// ring line (at most five recordings older), w = the emitter time when it was recorded,
// exactly. A trail is drawn from headPositions[i] (the
// particle's current position, in trail space) through Point(i, 0), Point(i, 1), ... to
// the oldest point. Recorded points are never older than lifetime: age = now - w, and u =
// age / lifetime (0 head .. 1 tail) is the suggested parameter along the trail for
// colorOverTrail and widthOverTrail, so the look depends on time, not on the frame rate.
// Storage: trail i's ring is lines[i * linesPerTrail ... + linesPerTrail - 1], slot s in
// line s / TrailLine::kPoints; the newest point is at slot head[i], older ones at head - 1,
// head - 2, ... wrapping at the ring's end. slotSpan[i] slots from the oldest point to the
// newest hold the trail; it exceeds pointCount[i] only when a line was closed early.
// Trail space is world space when trails.worldSpace is on; otherwise the emitter object's
// local space. Either way world = pointsToWorld * (p, 1).
// Colour of trail i: trails.colorOverLifetime.Evaluate(normalisedAge[i],
// RandomBlend(randomSeed[i])) * trails.colorOverTrail.Evaluate(u); width:
// trails.widthMultiplier * trails.widthOverTrail.Evaluate(u), times size[i] when
// trails.sizeAffectsWidth.
struct TrailView {
    int trailCount = 0;
    int linesPerTrail = 0;
    const TrailLine* lines = nullptr;
    TrailColumn<trail_column::Head> head;
    TrailColumn<trail_column::Count> pointCount;
    TrailColumn<trail_column::Span> slotSpan;
    const glm::vec3* headPositions = nullptr;
    const float* normalisedAge = nullptr; // 1 - remaining / start lifetime, 0..1
    const float* size = nullptr;          // the particle's size, world units
    const std::uint32_t* randomSeed = nullptr;
    float now = 0;      // emitter time, seconds
    float lifetime = 1; // trails.lifetime, seconds
    glm::mat4 pointsToWorld{1.0f};

    // The k-th newest recorded point of trail i, 0 <= k < pointCount[i].
    glm::vec4 Point(int i, int k) const {
        const int ringSize = linesPerTrail * TrailLine::kPoints;
        int r = slotSpan[i] == pointCount[i] ? head[i] - k : SlotPastEmptySlots(i, k);
        if (r < 0)
            r += ringSize;
        return lines[static_cast<std::size_t>(i) * static_cast<std::size_t>(linesPerTrail) +
                     static_cast<std::size_t>(r / TrailLine::kPoints)]
            .Point(r % TrailLine::kPoints);
    }

private:
    // The slot of the k-th newest point of a trail with empty slots (possibly negative: add
    // the ring size).
    int SlotPastEmptySlots(int i, int k) const;
};

// The blend factor (0..1) for two-colour and two-gradient settings of a particle.
inline float RandomBlend(std::uint32_t seed) {
    return static_cast<float>(seed >> 8) * (1.0f / 16777215.0f);
}

// What the renderer reads to draw the particles themselves (renderParticles), with the
// same validity as TrailView. Arrays are indexed by particle, same order as GetParticles.
struct ParticleView {
    int count = 0;
    const glm::vec3* worldPositions = nullptr;
    const float* size = nullptr; // world units
    const RgbaF* color = nullptr;
    const float* normalisedAge = nullptr; // 1 - remaining / start lifetime, 0..1
};

// The live particles' own arrays, for a pass that reads and writes a few fields of every
// particle in place instead of copying whole records out and back. Indexed like
// GetParticles; valid until the emitter next changes (the next simulation step, Emit,
// SetParticles, KeepFirst, Clear).
struct LiveParticles {
    int count = 0;
    glm::vec3* position = nullptr; // in the emitter's simulation space
    const float* remainingLifetime = nullptr;
    const float* startLifetime = nullptr;
    glm::vec4* custom1 = nullptr;
    glm::vec4* custom2 = nullptr;
};

class ParticleSystem : public Component {
    WP_COMPONENT(ParticleSystem)
public:
    EmitterSettings main;
    EmissionSettings emission;
    ShapeSettings shape;
    TrailSettings trails;

    // Play starts emission (and the clock) for this emitter and, by default, its child
    // emitters; Stop ends emission while live particles go on, or clears them too.
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, StopBehavior behavior = StopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    int particleCount() const;
    // The most live particles this emitter will hold: main.maxParticles while it is within
    // the emitter's bound (0..1000000), else what it last accepted. Size anything that
    // follows the emitter's particles from this, never from main.maxParticles itself.
    int acceptedMaxParticles() const;
    // Emits count particles now, as the shape and main module say.
    void Emit(int count);

    // Copies up to out.size() live particles into out; returns how many were copied.
    int GetParticles(std::span<Particle> out) const;
    // Writes the first count records back as the live particles (count above the live
    // number is clamped to it; fewer kills the rest).
    void SetParticles(std::span<const Particle> in, int count);
    // Reads a custom slot of every live particle into out (resized to the live count,
    // same order as GetParticles); returns the count.
    int GetCustomSlot(std::vector<glm::vec4>& out, CustomSlot slot) const;
    // Writes a custom slot from the list (at most the live count entries).
    void SetCustomSlot(const std::vector<glm::vec4>& in, CustomSlot slot);
    // The live particles in place; see LiveParticles.
    LiveParticles liveParticles();
    // Keeps the first count live particles and kills the rest, as SetParticles does with
    // fewer records than are live.
    void KeepFirst(int count);

    // The renderer on the same object (created with the emitter).
    ParticleSystemRenderer* renderer() const;

    void OnCreate() override;
    void OnSimulate(float deltaSeconds) override;
    void OnRecordHistory() override;
    void VisitFields(FieldVisitor& v) override;

    // Live particles' trails. Trails whose particle died while dieWithParticles was off
    // live on in orphanTrailView() until their points expire; normalisedAge is then the
    // age at death and headPositions the newest recorded point.
    TrailView trailView() const;
    TrailView orphanTrailView() const;
    ParticleView particleView() const;
    // Bytes this emitter holds for its particles and their trails (by capacity, not by the
    // live count); see docs/memory.md for what a particle costs.
    std::size_t storageBytes() const;
    // Simulated seconds since creation (frame steps times simulationSpeed).
    float emitterTime() const { return time_; }

private:
    friend class ParticleSystemRenderer;

    // The recorded points of many trails; see TrailView for the layout. A ring is whole
    // 64-byte lines of six points, so a frame appending to a trail writes into the line it
    // last wrote (six frames in a row), and the times of the oldest points are read a line
    // at a time into the trail's state: per trail a frame reads and writes its state line
    // and writes one ring slot. A ring has at least five slots more than the points it
    // keeps, so the line the head starts holds no live point of an older turn round the ring.
    struct TrailRings {
        static constexpr std::int32_t kLine = TrailLine::kPoints;
        int pointsPerTrail = 0; // most points a trail keeps
        int linesPerTrail = 0;
        int ringSize = 0;  // slots per trail
        int allocated = 0; // trails allocated
        std::vector<TrailLine> lines;
        std::vector<TrailState> state;

        void Allocate(int trailCount, int points);
        void Release();
        TrailLine* ring(int i) {
            return lines.data() +
                   static_cast<std::size_t>(i) * static_cast<std::size_t>(linesPerTrail);
        }
        const TrailLine* ring(int i) const {
            return lines.data() +
                   static_cast<std::size_t>(i) * static_cast<std::size_t>(linesPerTrail);
        }
        int count(int i) const { return state[static_cast<std::size_t>(i)].count; }
        void Reset(int i);
        // Copies trail `from` of src over trail `to` of this set (same ring size).
        void Copy(const TrailRings& src, int from, int to);
        // Drops points older than now - lifetime from the first trailCount trails and, when
        // kRecord, appends heads[i] at time `now` to every trail whose newest point is at
        // least sqrt(minDistance2) away (or that is empty); a full trail drops its oldest
        // point first.
        template <bool kRecord>
        void Update(int trailCount, const glm::vec3* heads, float now, float lifetime,
                    float minDistance2);
        void Describe(TrailView& v, int trailCount) const;
        std::size_t bytes() const;
    };

    // Where the emitter stands this frame, for new particles.
    struct EmitFrame {
        glm::mat4 shapeToSimulation{1.0f}; // shape positions to simulation space
        glm::mat3 directionToSimulation{1.0f};
        glm::vec3 movedBy{0.0f}; // emitter motion over the step, simulation space
    };

    void CheckSettings() const;
    void EnsureCapacity();
    void EnsureTrailStorage();
    void EnsureOrphanStorage();
    EmitFrame CurrentEmitFrame(float stepSeconds) const;
    // Emits one particle born `ageSeconds` before the end of the step (fraction of the
    // step still ahead of its birth: ageSeconds / step).
    void EmitOne(const EmitFrame& frame, float stepSeconds, float ageSeconds);
    void KillAt(int i);
    void KillFrom(int first);
    void OrphanTrail(int i);
    void ClearTrails();
    glm::mat4 SimulationToWorld() const;
    const glm::vec3* trailHeads() const;
    const glm::vec3* worldPositions() const {
        return worldFromLocal_ ? worldPosition_.data() : position_.data();
    }
    template <class F> void ForSelfAndChildren(bool withChildren, F&& f);

    float time_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
    Random random_;
    double emitAccumulator_ = 0; // fraction of the next particle already due
    bool hasPreviousPosition_ = false;
    glm::vec3 previousWorldPosition_{0.0f};

    // Live particles, structure of arrays, indices 0..count_-1 of capacity_ slots.
    int count_ = 0;
    int capacity_ = 0;
    std::vector<glm::vec3> position_;
    std::vector<glm::vec3> velocity_;
    std::vector<float> remaining_;
    std::vector<float> startLifetime_;
    std::vector<float> size_;
    std::vector<RgbaF> color_;
    std::vector<std::uint32_t> seed_;
    std::vector<glm::vec4> custom1_;
    std::vector<glm::vec4> custom2_;

    // Filled by OnRecordHistory for the views. A world-simulated emitter's positions are
    // already world positions: worldPosition_ stays empty and the views read position_.
    std::vector<float> normalisedAge_;
    std::vector<glm::vec3> worldPosition_;
    std::vector<glm::vec3> trailHead_; // world-simulated particles in local trail space, or empty
    bool worldFromLocal_ = false;      // worldPosition_ holds the last recorded world positions
    enum class HeadSource { World, Simulation, TrailHead };
    HeadSource headSource_ = HeadSource::World;
    glm::mat4 pointsToWorld_{1.0f};
    bool trailsLocal_ = false; // the space the recorded points are in

    // Trails of live particles (one ring per particle slot) and orphaned ones; the orphans'
    // rings exist only once a trail may outlive its particle (dieWithParticles off).
    int pointsPerTrail_ = 0; // as allocated
    TrailRings trailRings_;
    TrailRings orphanRings_;
    int orphanCount_ = 0;
    std::vector<glm::vec3> orphanHead_;
    std::vector<float> orphanAge_;
    std::vector<float> orphanSize_;
    std::vector<std::uint32_t> orphanSeed_;
};

} // namespace wp
