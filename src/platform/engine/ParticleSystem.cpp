// The emitter's simulation, emission shapes, trail recording and the copies in and out.
// Storage is structure of arrays sized once per maxParticles capacity; a frame in steady
// state allocates nothing. A dead particle is replaced by the last one (order is not
// kept), so its custom slots and trail ring move with it.
#include "platform/engine/ParticleSystem.h"

#include "platform/engine/BitCast.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/FloatLanes.h"
#include "platform/engine/ParticleSystemRenderer.h"
#include "platform/engine/SceneObject.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace wp {

namespace {
constexpr float kGravity = 9.81f;
constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
// Storage bounds that keep a mistyped scene from asking for gigabytes.
constexpr int kMaxParticlesLimit = 1'000'000;
constexpr int kMaxPointsPerTrailLimit = 4096;
// A trail's state keeps the slots and counts of its ring in 16 bits.
static_assert(kMaxPointsPerTrailLimit + 2 * (TrailLine::kPoints - 1) <= INT16_MAX);

glm::vec3 RandomUnitVector(Random& r) {
    // Uniform on the sphere: z uniform in -1..1, angle uniform.
    const float z = r.Range(-1.0f, 1.0f);
    const float a = r.Range(0.0f, 2.0f * kPi);
    const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {s * std::cos(a), s * std::sin(a), z};
}

// The per-particle passes over the live arrays, four floats at a time; every lane does
// the float operation the scalar tail does, so results do not depend on the path.
void AgeBy(float* __restrict remaining, int n, float step) {
    using namespace lanes;
    int i = 0;
    for (; i + 4 <= n; i += 4)
        Store(remaining + i, Load(remaining + i) - step);
    for (; i < n; ++i)
        remaining[i] -= step;
}

bool AnyDead(const float* remaining) {
    return lanes::Any(lanes::Load(remaining) <= 0.0f);
}

// position += velocity * step over count floats (x, y, z of every particle in a row).
void Integrate(float* __restrict position, const float* __restrict velocity, int count,
               float step) {
    using namespace lanes;
    int k = 0;
    for (; k + 4 <= count; k += 4)
        Store(position + k, Load(position + k) + Load(velocity + k) * step);
    for (; k < count; ++k)
        position[k] += velocity[k] * step;
}

// 1 - remaining / start, clamped to 0..1 (1 with no start lifetime).
void NormalisedAges(const float* __restrict remaining, const float* __restrict start, int n,
                    float* __restrict age) {
    using namespace lanes;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 s = Load(start + i);
        // Lanes with no start lifetime divide by it here and are then replaced.
        Float4 a = s > 0.0f ? 1.0f - Load(remaining + i) / s : Splat(1.0f);
        a = a < 0.0f ? Splat(0.0f) : a;
        a = 1.0f < a ? Splat(1.0f) : a;
        Store(age + i, a);
    }
    for (; i < n; ++i) {
        const float a = start[i] > 0.0f ? 1.0f - remaining[i] / start[i] : 1.0f;
        age[i] = std::clamp(a, 0.0f, 1.0f);
    }
}
} // namespace

// ---- Curve ----------------------------------------------------------------------------

float Curve::Evaluate(float t) const {
    // An empty curve is the constant 1, here and in MaxValue, so a width or factor multiplied by
    // it stays as it was.
    if (keys.empty())
        return 1.0f;
    // Negated so that a NaN t also takes the first value; with a plain t <= x it would fail every
    // comparison and end at the last key.
    if (!(t > keys.front().x))
        return keys.front().y;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].x) {
            const glm::vec2 a = keys[i - 1], b = keys[i];
            const float span = b.x - a.x;
            // With keys (0, 1) and (0.5, 0.2), t = 0.25 gives f = 0.5 and the value 1 + (0.2 - 1)
            // * 0.5 = 0.6. The keys must be in ascending x for this search to work.
            const float f = span > 0.0f ? (t - a.x) / span : 1.0f;
            return a.y + (b.y - a.y) * f;
        }
    }
    return keys.back().y;
}

float Curve::MaxValue() const {
    if (keys.empty())
        return 1.0f;
    // The curve is linear between keys, so it does not rise above its highest key and checking the
    // keys is enough.
    float m = keys.front().y;
    for (const glm::vec2& k : keys)
        m = std::max(m, k.y);
    return m;
}

// ---- Trail rings ----------------------------------------------------------------------

namespace {
constexpr std::int32_t kLine = TrailLine::kPoints;

constexpr lanes::Int4 kXyzLanes = {-1, -1, -1, 0};

// Whether a point's difference from its line's anchor keeps its value in half floats:
// finite and within the largest half (NaN fails the comparison).
bool FitsHalves(lanes::Float4 d) {
    const lanes::Float4 magnitude =
        BitCast<lanes::Float4>(BitCast<lanes::Int4>(d) & 0x7fffffff);
    return lanes::All(magnitude <= kHalfMax);
}

// Copies the times of a line's points, entered by a trail's oldest point.
[[gnu::noinline]] void CopyTimes(const TrailLine& line, float* times) {
    for (int q = 0; q < kLine; ++q)
        times[q] = line.Time(q);
}
} // namespace

int TrailView::SlotPastEmptySlots(int i, int k) const {
    const int ringSize = linesPerTrail * kLine;
    const TrailLine* ring =
        lines + static_cast<std::size_t>(i) * static_cast<std::size_t>(linesPerTrail);
    // Empty slots are rare (a line closed early on a jump), so a walk is fine here.
    int r = head[i];
    for (int seen = 0;; r = r == 0 ? ringSize - 1 : r - 1) {
        if (!ring[r / kLine].HoldsPoint(r % kLine))
            continue;
        if (seen++ == k)
            return r;
    }
}

void ParticleSystem::TrailRings::Allocate(int trailCount, int points) {
    pointsPerTrail = points;
    // Five slots beyond the points kept, rounded up to whole lines.
    linesPerTrail = (points + kLine - 1 + kLine - 1) / kLine;
    ringSize = linesPerTrail * kLine;
    allocated = trailCount;
    const auto n = static_cast<std::size_t>(trailCount);
    lines.assign(n * static_cast<std::size_t>(linesPerTrail), TrailLine{});
    state.assign(n, TrailState{});
    for (int i = 0; i < trailCount; ++i)
        Reset(i);
}

void ParticleSystem::TrailRings::Release() {
    *this = TrailRings{};
}

std::size_t ParticleSystem::TrailRings::bytes() const {
    return lines.capacity() * sizeof(TrailLine) + state.capacity() * sizeof(TrailState);
}

void ParticleSystem::TrailRings::Reset(int i) {
    TrailState& t = state[static_cast<std::size_t>(i)];
    // The first point starts the line after the head's: line 0.
    t.headLine = static_cast<std::int16_t>(linesPerTrail - 1);
    t.headSlot = kLine - 1;
    t.count = 0;
    t.span = 0;
}

void ParticleSystem::TrailRings::Copy(const TrailRings& src, int from, int to) {
    const TrailState& s = src.state[static_cast<std::size_t>(from)];
    // Only the lines that hold the trail, at the same places: head and tail stay as they were.
    if (s.count > 0) {
        const TrailLine* in = src.ring(from);
        TrailLine* out = ring(to);
        const std::int32_t first = s.tailLine, last = s.headLine;
        if (first < last || (first == last && s.tailSlot <= s.headSlot)) {
            std::memcpy(out + first, in + first,
                        static_cast<std::size_t>(last - first + 1) * sizeof(TrailLine));
        } else {
            std::memcpy(out + first, in + first,
                        static_cast<std::size_t>(linesPerTrail - first) * sizeof(TrailLine));
            std::memcpy(out, in, static_cast<std::size_t>(last + 1) * sizeof(TrailLine));
        }
    }
    state[static_cast<std::size_t>(to)] = s;
}

void ParticleSystem::TrailRings::Describe(TrailView& v, int trailCount) const {
    v.trailCount = trailCount;
    v.linesPerTrail = linesPerTrail;
    v.lines = lines.data();
    v.head.states = state.data();
    v.pointCount.states = state.data();
    v.slotSpan.states = state.data();
}

template <bool kRecord>
void ParticleSystem::TrailRings::Update(int trailCount, const glm::vec3* heads, float now,
                                        float lifetime, float minDistance2) {
    // One pass over every trail; it runs for every particle every frame. Per trail it reads
    // and writes the trail's state line and writes one ring slot: the ring's oldest line is
    // read once per line of points dropped, into the state's copy of its times. Slots are
    // kept as line and place in the line, so the pass never divides.
    const float oldestKept = now - lifetime;
    const std::int32_t lastLine = linesPerTrail - 1;
    const std::int32_t size = ringSize;
    const std::int32_t most = pointsPerTrail;
    const auto perTrail = static_cast<std::size_t>(linesPerTrail);
    TrailLine* lineBase = lines.data();
    TrailState* states = state.data();
    // The lines a trail will touch are a whole ring apart from one trail to the next: ask
    // for them a few trails early so that at many trails the loop does not wait.
    constexpr int kAhead = 16;

    for (int i = 0; i < trailCount; ++i) {
        const auto t = static_cast<std::size_t>(i);
        if (i + kAhead < trailCount) {
            const TrailState& a = states[t + kAhead];
            const TrailLine* aheadRing = lineBase + (t + kAhead) * perTrail;
            std::int32_t next = a.headLine + (a.headSlot == kLine - 1);
            if (next > lastLine)
                next = 0;
            __builtin_prefetch(aheadRing + next, 1);
            if (a.tailSlot == kLine - 1) { // a drop enters the next line and reads its times
                std::int32_t tailNext = a.tailLine + 1;
                if (tailNext > lastLine)
                    tailNext = 0;
                __builtin_prefetch(aheadRing + tailNext, 0);
            }
        }
        TrailState& st = states[t];
        TrailLine* ring = lineBase + t * perTrail;
        std::int32_t n = st.count;
        std::int32_t s = st.span;
        std::int32_t tailLine = st.tailLine;
        std::int32_t tailSlot = st.tailSlot;
        float* times = st.tailTimes.data();

        // Enters the next line from the tail and reads its times.
        auto nextTailLine = [&]() __attribute__((always_inline)) {
            tailSlot = 0;
            tailLine = tailLine == lastLine ? 0 : tailLine + 1;
            CopyTimes(ring[tailLine], times);
        };
        // Drops the oldest point, and the empty slots after it.
        auto dropOldest = [&]() __attribute__((always_inline)) {
            --n;
            --s;
            if (n == 0) {
                s = 0;
                return;
            }
            if (++tailSlot == kLine) {
                nextTailLine();
            } else if (s > n && !ring[tailLine].HoldsPoint(tailSlot)) [[unlikely]] {
                s -= kLine - tailSlot; // empty slots run to the end of their line
                nextTailLine();
            }
        };

        while (n > 0 && times[tailSlot] < oldestKept)
            dropOldest();

        if constexpr (kRecord) {
            const glm::vec3 p = heads[t];
            const glm::vec3 d = p - st.newest;
            if (n == 0 || glm::dot(d, d) >= minDistance2) {
                if (n == most)
                    dropOldest();
                std::int32_t line = st.headLine;
                std::int32_t j = st.headSlot + 1; // the new point's slot in its line
                std::int32_t advance = 1;         // slots the head moves
                // An empty trail starts on the next line: nothing in the ring is live.
                bool startsLine = n == 0 || j == kLine;
                if (!startsLine) {
                    TrailLine& l = ring[line];
                    // x, y, z and a zero that fits as well, read from where they are: a
                    // copy on the stack would be stored and read back.
                    const lanes::Float4 d3 = BitCast<lanes::Float4>(
                        BitCast<lanes::Int4>(lanes::Load3(heads[t]) - lanes::Load(st.anchor)) &
                        kXyzLanes);
                    // Times never fall, and floats of one sign are ordered as their bits.
                    const std::uint32_t timeCount =
                        BitCast<std::uint32_t>(now) - BitCast<std::uint32_t>(st.anchor.w);
                    const auto slot = static_cast<std::size_t>(j - 1);
                    if (FitsHalves(d3) && timeCount < TrailLine::kNoPoint) [[likely]] {
                        ToHalf3(d3, l.offsets[slot].data());
                        l.timeLow[slot] = static_cast<std::uint16_t>(timeCount);
                        l.timeHigh[slot] = static_cast<std::uint8_t>(timeCount >> 16);
                    } else {
                        // Too far from the anchor (or not finite, or too long after it): the
                        // line ends here and its other slots stay empty.
                        for (std::size_t q = slot; q < kLine - 1; ++q) {
                            l.timeLow[q] = 0xffff;
                            l.timeHigh[q] = 0xff;
                        }
                        advance += kLine - j;
                        startsLine = true;
                    }
                }
                if (startsLine) {
                    line = line == lastLine ? 0 : line + 1;
                    j = 0;
                    // The rest of the new line must hold no point of the trail.
                    while (n > 0 && s + advance + (kLine - 1) > size)
                        dropOldest();
                    const glm::vec4 point(p, now);
                    ring[line].anchor = point;
                    st.anchor = point;
                }
                if (n == 0) {
                    s = 1;
                    tailLine = line;
                    tailSlot = 0;
                } else {
                    s += advance;
                }
                ++n;
                st.headLine = static_cast<std::int16_t>(line);
                st.headSlot = static_cast<std::int16_t>(j);
                st.newest = p;
                // The oldest point shares the line: its copy of the times follows.
                if (s <= j + 1)
                    times[j] = now;
            }
        }
        st.count = static_cast<std::int16_t>(n);
        st.span = static_cast<std::int16_t>(s);
        st.tailLine = static_cast<std::int16_t>(tailLine);
        st.tailSlot = static_cast<std::int16_t>(tailSlot);
    }
}

// ---- Lifecycle ------------------------------------------------------------------------

void ParticleSystem::OnCreate() {
    // The system draws from its own generator, seeded once by the engine's, so its later draws are
    // independent of how much others take from the engine.
    random_.SetSeed(engine().random().NextU32());
    if (!sceneObject().GetComponent<ParticleSystemRenderer>())
        sceneObject().AddComponent<ParticleSystemRenderer>();
    // Gives the first step a starting point, so the emitter's movement is measured from where the
    // object stands now.
    previousWorldPosition_ = sceneObject().position();
    hasPreviousPosition_ = true;
    EnsureCapacity();
    if (trails.enabled)
        EnsureTrailStorage();
    // Starts this system alone; a child system is started by its own playOnAwake.
    if (main.playOnAwake)
        Play(false);
}

ParticleSystemRenderer* ParticleSystem::renderer() const {
    return sceneObject().GetComponent<ParticleSystemRenderer>();
}

// VisitFields stores these settings unchecked, so they are tested when storage is about to be
// sized. Both callers do this before touching an array, so a throw leaves the particles as they
// were.
void ParticleSystem::CheckSettings() const {
    if (main.maxParticles < 0 || main.maxParticles > kMaxParticlesLimit) {
        throw std::invalid_argument("maxParticles must be 0.." +
                                    std::to_string(kMaxParticlesLimit) + ", got " +
                                    std::to_string(main.maxParticles));
    }
    if (trails.maxPointsPerTrail < 1 || trails.maxPointsPerTrail > kMaxPointsPerTrailLimit) {
        throw std::invalid_argument("maxPointsPerTrail must be 1.." +
                                    std::to_string(kMaxPointsPerTrailLimit) + ", got " +
                                    std::to_string(trails.maxPointsPerTrail));
    }
}

// Does not throw: a setting out of range gives the capacity already allocated instead.
int ParticleSystem::acceptedMaxParticles() const {
    return main.maxParticles >= 0 && main.maxParticles <= kMaxParticlesLimit ? main.maxParticles
                                                                             : capacity_;
}

// Storage grows but does not shrink. Lowering maxParticles leaves the arrays as they are, and
// EmitOne and OnSimulate apply the lower limit. Growth may move the arrays, so pointers from the
// views and liveParticles end here.
void ParticleSystem::EnsureCapacity() {
    CheckSettings();
    if (main.maxParticles <= capacity_)
        return;
    const auto n = static_cast<std::size_t>(main.maxParticles);
    position_.resize(n);
    velocity_.resize(n);
    remaining_.resize(n);
    startLifetime_.resize(n);
    size_.resize(n);
    color_.resize(n);
    seed_.resize(n);
    custom1_.resize(n);
    custom2_.resize(n);
    normalisedAge_.resize(n);
    // This array and trailHead_ stay empty until OnRecordHistory first needs them, so a system
    // that does not use them pays nothing.
    if (!worldPosition_.empty())
        worldPosition_.resize(n);
    if (!trailHead_.empty())
        trailHead_.resize(n);
    capacity_ = main.maxParticles;
    if (pointsPerTrail_ > 0) {
        // Grow the rings, keeping the trails of live particles and the orphans.
        TrailRings live;
        live.Allocate(capacity_, pointsPerTrail_);
        for (int i = 0; i < count_; ++i)
            live.Copy(trailRings_, i, i);
        trailRings_ = std::move(live);
        if (orphanRings_.allocated > 0)
            EnsureOrphanStorage();
    }
}

// Call EnsureCapacity first, as all callers here do, because the rings are sized by capacity_. A
// pointsPerTrail_ of 0 stands for no rings yet, and since the setting must be at least 1, the
// first call always allocates.
void ParticleSystem::EnsureTrailStorage() {
    CheckSettings();
    if (pointsPerTrail_ != trails.maxPointsPerTrail) {
        // A new ring size changes the layout: trails start afresh.
        pointsPerTrail_ = trails.maxPointsPerTrail;
        trailRings_.Allocate(capacity_, pointsPerTrail_);
        orphanRings_.Release();
        orphanCount_ = 0;
    }
    // Trails that die with their particle are never orphaned: no rings for them.
    if (!trails.dieWithParticles && orphanRings_.allocated < capacity_)
        EnsureOrphanStorage();
}

// Builds new rings and copies the existing orphans over. The old ones must have the same ring
// size, which holds because EnsureTrailStorage drops all orphans when that size changes.
void ParticleSystem::EnsureOrphanStorage() {
    TrailRings orphans;
    orphans.Allocate(capacity_, pointsPerTrail_);
    for (int i = 0; i < orphanCount_; ++i)
        orphans.Copy(orphanRings_, i, i);
    orphanRings_ = std::move(orphans);
    const auto n = static_cast<std::size_t>(capacity_);
    orphanHead_.resize(n);
    orphanAge_.resize(n);
    orphanSize_.resize(n);
    orphanSeed_.resize(n);
}

// ---- Play, stop, clear ----------------------------------------------------------------

template <class F> void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    // The systems are collected before f runs on any of them.
    std::vector<ParticleSystem*> systems;
    sceneObject().GetComponentsInChildren(systems, true);
    // Adds this system only if the search did not return it, so that f neither skips it nor runs
    // on it twice.
    if (std::find(systems.begin(), systems.end(), this) == systems.end())
        systems.insert(systems.begin(), this);
    for (ParticleSystem* s : systems)
        f(*s);
}

// Sets flags only. Live particles, time_ and the fraction in emitAccumulator_ carry on from where
// Stop left them.
void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
        s.playing_ = true;
        s.emitting_ = true;
    });
}

// Without clearing, live particles remain, and OnSimulate still ages and moves them whenever it is
// called, since it tests emitting_ for births alone.
void ParticleSystem::Stop(bool withChildren, StopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem& s) {
        s.playing_ = false;
        s.emitting_ = false;
        // The surrounding walk already covers the children when asked to, so each system clears
        // just itself.
        if (behavior == StopBehavior::StopEmittingAndClear)
            s.Clear(false);
    });
}

// Dropping the counts is enough: slots beyond them are not read, and EmitOne fills a slot and
// resets its ring before use. The storage stays allocated.
void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
        s.count_ = 0;
        s.orphanCount_ = 0;
    });
}

int ParticleSystem::particleCount() const {
    return count_;
}

// ---- Emission -------------------------------------------------------------------------

glm::mat4 ParticleSystem::SimulationToWorld() const {
    return main.simulationSpace == SimulationSpace::Local ? sceneObject().localToWorld()
                                                          : glm::mat4(1.0f);
}

ParticleSystem::EmitFrame ParticleSystem::CurrentEmitFrame(float stepSeconds) const {
    EmitFrame f;
    if (main.simulationSpace == SimulationSpace::World) {
        f.shapeToSimulation = sceneObject().localToWorld();
        // Directions take the rotation alone, so a scale in localToWorld spreads the birth points
        // but leaves the start speed as set.
        f.directionToSimulation = glm::mat3_cast(sceneObject().rotation());
        // Particles born early in the step start where the emitter was then.
        if (hasPreviousPosition_ && stepSeconds > 0.0f)
            f.movedBy = sceneObject().position() - previousWorldPosition_;
    }
    return f;
}

void ParticleSystem::EmitOne(const EmitFrame& frame, float stepSeconds, float ageSeconds) {
    if (count_ >= std::min(capacity_, main.maxParticles))
        return;
    // Point and Box keep this direction, straight along the shape's +z.
    glm::vec3 p(0.0f), dir(0.0f, 0.0f, 1.0f);
    const ShapeSettings& s = shape;
    const EmitterShape kind = s.enabled ? s.shape : EmitterShape::Point;
    switch (kind) {
    case EmitterShape::Point:
        break;
    case EmitterShape::Circle: {
        const float a = random_.Range(0.0f, 2.0f * kPi);
        // The root spreads particles evenly over the area. A draw of 0.25 gives half the radius,
        // and the disc inside it has a quarter of the area.
        const float r = s.emitFromEdge ? s.radius : s.radius * std::sqrt(random_.value());
        dir = {std::cos(a), std::sin(a), 0.0f};
        p = dir * r;
        break;
    }
    case EmitterShape::Sphere: {
        dir = RandomUnitVector(random_);
        // The cube root does the same for volume: a draw of 0.125 gives half the radius, which
        // encloses an eighth of the sphere.
        const float r = s.emitFromEdge ? s.radius : s.radius * std::cbrt(random_.value());
        p = dir * r;
        break;
    }
    case EmitterShape::Cone: {
        // From the base disc in the x-y plane, opening along +z; the tilt grows with the
        // distance from the axis, reaching `angle` at the rim.
        const float a = random_.Range(0.0f, 2.0f * kPi);
        // One fraction sets both distance and tilt. With an angle of 30, a draw of 0.25 gives f =
        // 0.5: half the radius out and tilted by 15 degrees.
        const float f = s.emitFromEdge ? 1.0f : std::sqrt(random_.value());
        const float tilt = std::clamp(s.angle, 0.0f, 90.0f) * kDegToRad * f;
        const glm::vec2 radial(std::cos(a), std::sin(a));
        p = glm::vec3(radial * (s.radius * f), 0.0f);
        dir = {radial.x * std::sin(tilt), radial.y * std::sin(tilt), std::cos(tilt)};
        break;
    }
    case EmitterShape::Box: {
        const glm::vec3 h = s.boxSize * 0.5f;
        p = {random_.Range(-h.x, h.x), random_.Range(-h.y, h.y), random_.Range(-h.z, h.z)};
        break;
    }
    }
    const float lifetime = random_.Range(main.startLifetime.min, main.startLifetime.max);
    const float speed = random_.Range(main.startSpeed.min, main.startSpeed.max);
    const float size = random_.Range(main.startSize.min, main.startSize.max);
    // One draw serves as both gradient time and blend factor, so every colour mode works with a
    // single random number.
    const float colorPick = random_.value();
    const RgbaF color = main.startColor.Evaluate(colorPick, colorPick);
    const std::uint32_t seed = random_.NextU32();
    // Comes after all the draws, so a particle refused here uses up as many random numbers as one
    // that is born. The negated test also refuses a NaN lifetime.
    if (!(lifetime > ageSeconds))
        return; // would be born dead

    glm::vec3 position = glm::vec3(frame.shapeToSimulation * glm::vec4(p, 1.0f));
    const glm::vec3 velocity = frame.directionToSimulation * dir * speed;
    // The shape was placed with the emitter's present transform, so the movement since birth is
    // taken back. If the emitter moved 2 units in a step of 0.1, an age of 0.075 shifts the start
    // back by 1.5; the next line then adds the particle's own flight.
    if (stepSeconds > 0.0f)
        position -= frame.movedBy * (ageSeconds / stepSeconds);
    position += velocity * ageSeconds;

    const auto i = static_cast<std::size_t>(count_++);
    position_[i] = position;
    velocity_[i] = velocity;
    remaining_[i] = lifetime - ageSeconds;
    startLifetime_[i] = lifetime;
    size_[i] = size;
    color_[i] = color;
    seed_[i] = seed;
    custom1_[i] = glm::vec4(0.0f);
    custom2_[i] = glm::vec4(0.0f);
    normalisedAge_[i] = lifetime > 0.0f ? ageSeconds / lifetime : 0.0f;
    // The slot may still hold the trail of a dead particle, which the new one would otherwise
    // inherit.
    if (pointsPerTrail_ > 0)
        trailRings_.Reset(static_cast<int>(i));
}

// Works whether or not the system is playing, and births happen at the emitter's present position
// with age 0. Fewer than count may appear, because the limit ends the loop and a particle without
// a positive lifetime is refused.
void ParticleSystem::Emit(int count) {
    EnsureCapacity();
    if (trails.enabled)
        EnsureTrailStorage();
    const EmitFrame frame = CurrentEmitFrame(0.0f);
    for (int k = 0; k < count && count_ < main.maxParticles; ++k)
        EmitOne(frame, 0.0f, 0.0f);
}

// ---- Death ----------------------------------------------------------------------------

void ParticleSystem::OrphanTrail(int i) {
    if (pointsPerTrail_ == 0 || trails.dieWithParticles || !trails.enabled)
        return;
    const auto k = static_cast<std::size_t>(i);
    if (trailRings_.count(i) == 0)
        return;
    // dieWithParticles may have been switched off since the last step made the rings.
    if (orphanRings_.allocated < capacity_)
        EnsureOrphanStorage();
    if (orphanCount_ >= orphanRings_.allocated)
        return;
    const int o = orphanCount_++;
    const auto ko = static_cast<std::size_t>(o);
    orphanRings_.Copy(trailRings_, i, o);
    // The orphan's head is its newest point as stored, so the trail stays joined to it.
    TrailView stored;
    trailRings_.Describe(stored, count_);
    orphanHead_[ko] = glm::vec3(stored.Point(i, 0));
    const float start = startLifetime_[k];
    orphanAge_[ko] = start > 0.0f ? std::clamp(1.0f - remaining_[k] / start, 0.0f, 1.0f) : 1.0f;
    orphanSize_[ko] = size_[k];
    orphanSeed_[ko] = seed_[k];
}

// The last particle takes over slot i, so a caller looping upwards must look at i again. With five
// particles, killing 1 moves particle 4 there and leaves four.
void ParticleSystem::KillAt(int i) {
    OrphanTrail(i);
    const int last = --count_;
    if (i == last)
        return;
    const auto k = static_cast<std::size_t>(i), l = static_cast<std::size_t>(last);
    // A new per-particle array has to be moved here as well, or its values would stay with the
    // wrong particle. worldPosition_ and trailHead_ are left out because OnRecordHistory computes
    // them afresh.
    position_[k] = position_[l];
    velocity_[k] = velocity_[l];
    remaining_[k] = remaining_[l];
    startLifetime_[k] = startLifetime_[l];
    size_[k] = size_[l];
    color_[k] = color_[l];
    seed_[k] = seed_[l];
    custom1_[k] = custom1_[l];
    custom2_[k] = custom2_[l];
    normalisedAge_[k] = normalisedAge_[l];
    if (pointsPerTrail_ > 0)
        trailRings_.Copy(trailRings_, last, i);
}

// Cuts off the end of the list, so the particles before first keep their slots and order. Callers
// pass a value of 0 or more.
void ParticleSystem::KillFrom(int first) {
    if (first >= count_)
        return;
    for (int i = first; i < count_; ++i)
        OrphanTrail(i);
    count_ = std::max(0, first);
}

// ---- Simulation -----------------------------------------------------------------------

void ParticleSystem::OnSimulate(float deltaSeconds) {
    EnsureCapacity();
    if (trails.enabled)
        EnsureTrailStorage();
    const float step = std::max(0.0f, deltaSeconds * std::max(0.0f, main.simulationSpeed));
    time_ += step;
    if (count_ > main.maxParticles)
        KillFrom(main.maxParticles);

    float* remaining = remaining_.data();
    AgeBy(remaining, count_, step);
    // Most blocks of four hold no dead particle: test them at once, walk only the others.
    for (int i = 0; i < count_;) {
        if (i + 4 <= count_ && !AnyDead(remaining + i))
            i += 4;
        else if (remaining[i] <= 0.0f)
            KillAt(i); // the last particle moves here and is checked next
        else
            ++i;
    }

    glm::vec3 gravity(0.0f, -kGravity * main.gravityModifier * step, 0.0f);
    if (main.simulationSpace == SimulationSpace::Local)
        gravity = glm::inverse(sceneObject().rotation()) * gravity;
    glm::vec3* position = position_.data();
    glm::vec3* velocity = velocity_.data();
    const int n = count_;
    if (gravity != glm::vec3(0.0f)) {
        for (int i = 0; i < n; ++i)
            velocity[i] += gravity;
    }
    Integrate(&position->x, &velocity->x, 3 * n, step);

    if (emitting_ && emission.enabled && emission.rateOverTime > 0.0f && step > 0.0f) {
        // Particle k of this step is born when the accumulator crosses k; it has then
        // lived the rest of the step already, so emission is smooth at any frame rate.
        const double rate = emission.rateOverTime;
        const double due = emitAccumulator_ + rate * step;
        const double whole = std::floor(due);
        const int room = std::max(0, main.maxParticles - count_);
        const int emitCount = static_cast<int>(std::min(whole, static_cast<double>(room)));
        if (emitCount > 0) {
            const EmitFrame frame = CurrentEmitFrame(step);
            for (int k = 1; k <= emitCount; ++k) {
                const double bornAt = (k - emitAccumulator_) / rate;
                const float age = std::clamp(static_cast<float>(step - bornAt), 0.0f, step);
                EmitOne(frame, step, age);
            }
        }
        emitAccumulator_ = due - whole;
    }
    previousWorldPosition_ = sceneObject().position();
    hasPreviousPosition_ = true;
}

// ---- Trails ---------------------------------------------------------------------------

void ParticleSystem::ClearTrails() {
    for (int i = 0; i < count_; ++i)
        trailRings_.Reset(i);
    orphanCount_ = 0;
}

void ParticleSystem::OnRecordHistory() {
    const int n = count_;
    const glm::vec3* position = position_.data();
    const float* remaining = remaining_.data();
    const float* start = startLifetime_.data();
    NormalisedAges(remaining, start, n, normalisedAge_.data());

    const bool localSimulation = main.simulationSpace == SimulationSpace::Local;
    const glm::mat4 objectToWorld = sceneObject().localToWorld();
    if (localSimulation) {
        if (worldPosition_.size() < static_cast<std::size_t>(capacity_))
            worldPosition_.resize(static_cast<std::size_t>(capacity_));
        glm::vec3* world = worldPosition_.data();
        for (int i = 0; i < n; ++i)
            world[i] = glm::vec3(objectToWorld * glm::vec4(position[i], 1.0f));
    }
    worldFromLocal_ = localSimulation;

    if (!trails.enabled || pointsPerTrail_ == 0) {
        headSource_ = HeadSource::World;
        pointsToWorld_ = glm::mat4(1.0f);
        return;
    }
    const bool localTrails = !trails.worldSpace;
    if (localTrails != trailsLocal_) {
        // Points recorded in the other space would jump: start the trails afresh.
        ClearTrails();
        trailsLocal_ = localTrails;
    }
    if (!localTrails) {
        headSource_ = HeadSource::World;
        pointsToWorld_ = glm::mat4(1.0f);
    } else if (localSimulation) {
        headSource_ = HeadSource::Simulation;
        pointsToWorld_ = objectToWorld;
    } else {
        const glm::mat4 worldToObject = sceneObject().worldToLocal();
        if (trailHead_.size() < static_cast<std::size_t>(capacity_))
            trailHead_.resize(static_cast<std::size_t>(capacity_));
        glm::vec3* local = trailHead_.data();
        for (int i = 0; i < n; ++i)
            local[i] = glm::vec3(worldToObject * glm::vec4(position[i], 1.0f));
        headSource_ = HeadSource::TrailHead;
        pointsToWorld_ = objectToWorld;
    }

    const float now = time_;
    const float lifetime = std::max(0.0f, trails.lifetime);
    const float minDistance = std::max(0.0f, trails.minVertexDistance);
    const float minDistance2 = minDistance * minDistance;
    trailRings_.Update<true>(n, trailHeads(), now, lifetime, minDistance2);

    // Orphaned trails fade out in time like any other and go when empty.
    orphanRings_.Update<false>(orphanCount_, nullptr, now, lifetime, 0.0f);
    for (int o = 0; o < orphanCount_;) {
        if (orphanRings_.count(o) > 0) {
            ++o;
            continue;
        }
        const int last = --orphanCount_;
        if (o != last) {
            const auto k = static_cast<std::size_t>(o), l = static_cast<std::size_t>(last);
            orphanRings_.Copy(orphanRings_, last, o);
            orphanHead_[k] = orphanHead_[l];
            orphanAge_[k] = orphanAge_[l];
            orphanSize_[k] = orphanSize_[l];
            orphanSeed_[k] = orphanSeed_[l];
        }
    }
}

// Update records from this array and trailView exposes it, so a trail's end and its head are in
// the same space. The choice is the one made by the latest OnRecordHistory.
const glm::vec3* ParticleSystem::trailHeads() const {
    switch (headSource_) {
    case HeadSource::Simulation:
        return position_.data();
    case HeadSource::TrailHead:
        return trailHead_.data();
    case HeadSource::World:
        break;
    }
    return worldPositions();
}

// Entry i of each array belongs to particle i. The pointers are borrowed and end when storage
// grows; births and deaths change what they show. With trails off, just the time and lifetime are
// filled in.
TrailView ParticleSystem::trailView() const {
    TrailView v;
    v.now = time_;
    v.lifetime = trails.lifetime;
    if (!trails.enabled || pointsPerTrail_ == 0)
        return v;
    trailRings_.Describe(v, count_);
    v.headPositions = trailHeads();
    v.normalisedAge = normalisedAge_.data();
    v.size = size_.data();
    v.randomSeed = seed_.data();
    v.pointsToWorld = pointsToWorld_;
    return v;
}

TrailView ParticleSystem::orphanTrailView() const {
    TrailView v;
    v.now = time_;
    v.lifetime = trails.lifetime;
    if (!trails.enabled || pointsPerTrail_ == 0)
        return v;
    orphanRings_.Describe(v, orphanCount_);
    v.headPositions = orphanHead_.data();
    v.normalisedAge = orphanAge_.data();
    v.size = orphanSize_.data();
    v.randomSeed = orphanSeed_.data();
    // Orphans share the live trails' matrix, so in local trail space they go on following the
    // object after their particle is gone.
    v.pointsToWorld = pointsToWorld_;
    return v;
}

// Sizes and colours are current at once, but ages and, in local simulation, world positions date
// from the latest OnRecordHistory.
ParticleView ParticleSystem::particleView() const {
    ParticleView v;
    v.count = count_;
    v.worldPositions = worldPositions();
    v.size = size_.data();
    v.color = color_.data();
    v.normalisedAge = normalisedAge_.data();
    return v;
}

namespace {
template <class T> std::size_t BytesOf(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}
} // namespace

std::size_t ParticleSystem::storageBytes() const {
    return BytesOf(position_) + BytesOf(velocity_) + BytesOf(remaining_) + BytesOf(startLifetime_) +
           BytesOf(size_) + BytesOf(color_) + BytesOf(seed_) + BytesOf(custom1_) +
           BytesOf(custom2_) + BytesOf(normalisedAge_) + BytesOf(worldPosition_) +
           BytesOf(trailHead_) + trailRings_.bytes() + orphanRings_.bytes() + BytesOf(orphanHead_) +
           BytesOf(orphanAge_) + BytesOf(orphanSize_) + BytesOf(orphanSeed_);
}

// ---- Copies in and out ----------------------------------------------------------------

int ParticleSystem::GetParticles(std::span<Particle> out) const {
    // Copies as many as fit, in storage order. The custom slots are not part of a Particle and
    // have their own calls.
    const int n = static_cast<int>(std::min(out.size(), static_cast<std::size_t>(count_)));
    Particle* o = out.data();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        o[i].position = position_[k];
        o[i].velocity = velocity_[k];
        o[i].remainingLifetime = remaining_[k];
        o[i].startLifetime = startLifetime_[k];
        o[i].startSize = size_[k];
        o[i].startColor = color_[k];
        o[i].randomSeed = seed_[k];
    }
    return n;
}

// Overwrites the first particles and kills the rest; it cannot add any. With 10 alive, a count of
// 6 removes four. Trails and custom slots stay with their index, so particles should come back in
// the order GetParticles gave them.
void ParticleSystem::SetParticles(std::span<const Particle> in, int count) {
    const int n = std::clamp(
        count, 0, static_cast<int>(std::min(in.size(), static_cast<std::size_t>(count_))));
    const Particle* p = in.data();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        position_[k] = p[i].position;
        velocity_[k] = p[i].velocity;
        remaining_[k] = p[i].remainingLifetime;
        startLifetime_[k] = p[i].startLifetime;
        size_[k] = p[i].startSize;
        color_[k] = p[i].startColor;
        seed_[k] = p[i].randomSeed;
    }
    KillFrom(n);
}

// Writes through these pointers change the particles directly. Take them afresh after a step or an
// emission, since slots may be reused and the arrays may move.
LiveParticles ParticleSystem::liveParticles() {
    LiveParticles live;
    live.count = count_;
    live.position = position_.data();
    live.remainingLifetime = remaining_.data();
    live.startLifetime = startLifetime_.data();
    live.custom1 = custom1_.data();
    live.custom2 = custom2_.data();
    return live;
}

// A negative count removes all particles, and one at or above the present number changes nothing.
void ParticleSystem::KeepFirst(int count) {
    KillFrom(std::max(0, count));
}

int ParticleSystem::GetCustomSlot(std::vector<glm::vec4>& out, CustomSlot slot) const {
    const std::vector<glm::vec4>& data = slot == CustomSlot::Custom2 ? custom2_ : custom1_;
    // Sized to the live particles, so entry i matches particle i in GetParticles.
    out.resize(static_cast<std::size_t>(count_));
    if (count_ > 0)
        std::memcpy(out.data(), data.data(), static_cast<std::size_t>(count_) * sizeof(glm::vec4));
    return count_;
}

void ParticleSystem::SetCustomSlot(const std::vector<glm::vec4>& in, CustomSlot slot) {
    std::vector<glm::vec4>& data = slot == CustomSlot::Custom2 ? custom2_ : custom1_;
    // Surplus input is ignored, and with a shorter list the remaining particles keep their values.
    const std::size_t n = std::min(in.size(), static_cast<std::size_t>(count_));
    if (n > 0)
        std::memcpy(data.data(), in.data(), n * sizeof(glm::vec4));
}

// ---- Fields ---------------------------------------------------------------------------

void ParticleSystem::VisitFields(FieldVisitor& v) {
    // Passes the range as a vec2 and copies it back afterwards, so a visitor that writes fields
    // updates it as well as one that reads them.
    auto visitRange = [&v](std::string_view name, RandomRange& range) {
        glm::vec2 r(range.min, range.max);
        v.Visit(name, r);
        range = {r.x, r.y};
    };
    v.Visit("maxParticles", main.maxParticles);
    visitRange("startLifetime", main.startLifetime);
    visitRange("startSpeed", main.startSpeed);
    visitRange("startSize", main.startSize);
    v.Visit("startColor", main.startColor);
    VisitEnum(v, "simulationSpace", main.simulationSpace, {"Local", "World"});
    v.Visit("simulationSpeed", main.simulationSpeed);
    v.Visit("gravityModifier", main.gravityModifier);
    v.Visit("playOnAwake", main.playOnAwake);
    v.Visit("emissionEnabled", emission.enabled);
    v.Visit("rateOverTime", emission.rateOverTime);
    v.Visit("shapeEnabled", shape.enabled);
    VisitEnum(v, "shape", shape.shape, {"Point", "Circle", "Sphere", "Cone", "Box"});
    v.Visit("shapeRadius", shape.radius);
    v.Visit("shapeAngle", shape.angle);
    v.Visit("shapeBoxSize", shape.boxSize);
    v.Visit("emitFromEdge", shape.emitFromEdge);
    v.Visit("trailsEnabled", trails.enabled);
    v.Visit("trailLifetime", trails.lifetime);
    v.Visit("minVertexDistance", trails.minVertexDistance);
    v.Visit("trailWorldSpace", trails.worldSpace);
    v.Visit("dieWithParticles", trails.dieWithParticles);
    v.Visit("sizeAffectsWidth", trails.sizeAffectsWidth);
    v.Visit("trailWidth", trails.widthMultiplier);
    v.Visit("widthOverTrail", trails.widthOverTrail.keys);
    // The visitor may have replaced the keys, and Curve::Evaluate needs ascending x. The stable
    // sort keeps the order of keys with equal x, and with it any hard step.
    std::stable_sort(trails.widthOverTrail.keys.begin(), trails.widthOverTrail.keys.end(),
                     [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x; });
    v.Visit("colorOverTrail", trails.colorOverTrail);
    v.Visit("colorOverLifetime", trails.colorOverLifetime);
    v.Visit("maxPointsPerTrail", trails.maxPointsPerTrail);
}

} // namespace wp
