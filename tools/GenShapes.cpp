// gen-shapes: writes the shape splines (shapes/<index>-<name>.json) and the emitter's path
// splines (paths/<index>-<name>.json) into an asset folder.
//
// File format: { "name", "loop", "points": [ { "position", "handleIn", "handleOut" } ] }, each
// a 3-vector. Handles are offsets from their point; the segment from point i to i + 1 is the
// cubic Bezier p[i], p[i] + handleOut[i], p[i+1] + handleIn[i+1], p[i+1], and a loop also joins
// the last point to the first. Shapes lie in the x-y plane (z = 0), centred on the origin,
// scaled so that the larger side of their bounds is exactly 1, and start at the middle of their
// right side (see StartAtRightMiddle); a closed outline runs on over its start (see
// OverlapStart). Numbers have 5 decimals.
#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp::tools {
namespace {

using glm::dvec2;
constexpr double kPi = std::numbers::pi;
constexpr double kTau = 2.0 * kPi;

struct ControlPoint {
    dvec2 position;
    dvec2 handleIn;  // offset from position
    dvec2 handleOut; // offset from position
};

struct Spline {
    std::string name;
    bool loop = true;
    std::vector<ControlPoint> points;
};

dvec2 Polar(double radius, double angle) {
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

// Cubic Hermite fit of a curve f(s): a control point at every sample, with handles from the
// one-sided derivatives there, so a sample placed on a corner or cusp keeps it sharp. A loop's
// f must be periodic with period 1; its samples lie in [0, 1).
Spline FromCurve(std::string name, bool loop, const std::function<dvec2(double)>& curve,
                 const std::vector<double>& samples) {
    constexpr double h = 1e-5;
    const auto f = [&curve, loop](double s) { return curve(loop ? s - std::floor(s) : s); };
    const auto left = [&f](double s) {
        return (3.0 * f(s) - 4.0 * f(s - h) + f(s - 2.0 * h)) / (2.0 * h);
    };
    const auto right = [&f](double s) {
        return (-3.0 * f(s) + 4.0 * f(s + h) - f(s + 2.0 * h)) / (2.0 * h);
    };
    Spline spline{std::move(name), loop, {}};
    const std::size_t n = samples.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double s = samples[i];
        ControlPoint point{f(s), {0.0, 0.0}, {0.0, 0.0}};
        if (i > 0 || loop) {
            const double previous = i > 0 ? samples[i - 1] : samples[n - 1] - 1.0;
            point.handleIn = -left(s) * (s - previous) / 3.0;
        }
        if (i + 1 < n || loop) {
            const double next = i + 1 < n ? samples[i + 1] : samples[0] + 1.0;
            point.handleOut = right(s) * (next - s) / 3.0;
        }
        spline.points.push_back(point);
    }
    return spline;
}

// count samples evenly spread over [0, 1), or over [0, 1] for an open curve.
std::vector<double> Even(int count, bool loop) {
    std::vector<double> samples;
    const int divisions = loop ? count : count - 1;
    for (int i = 0; i < count; ++i) {
        samples.push_back(static_cast<double>(i) / divisions);
    }
    return samples;
}

// Handle length that makes one cubic follow a circular arc of this sweep (radians) closely.
double ArcHandle(double radius, double sweep) {
    return 4.0 / 3.0 * std::tan(sweep / 4.0) * radius;
}

// Straight segment from a to b: handles on the line, a third of the way.
void Line(ControlPoint& a, ControlPoint& b) {
    a.handleOut = (b.position - a.position) / 3.0;
    b.handleIn = (a.position - b.position) / 3.0;
}

dvec2 Evaluate(const ControlPoint& a, const ControlPoint& b, double t) {
    const dvec2 p1 = a.position + a.handleOut;
    const dvec2 p2 = b.position + b.handleIn;
    const double s = 1.0 - t;
    return s * s * s * a.position + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 +
           t * t * t * b.position;
}

// Centres the spline's bounds on the origin and scales its larger side to 1.
void Normalise(Spline& spline) {
    dvec2 low(1e30);
    dvec2 high(-1e30);
    const std::size_t n = spline.points.size();
    const std::size_t segments = spline.loop ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        for (int k = 0; k <= 2000; ++k) {
            const dvec2 p = Evaluate(spline.points[i], spline.points[(i + 1) % n], k / 2000.0);
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
    }
    const dvec2 centre = (low + high) * 0.5;
    const double scale = 1.0 / std::max(high.x - low.x, high.y - low.y);
    for (ControlPoint& point : spline.points) {
        point.position = (point.position - centre) * scale;
        point.handleIn *= scale;
        point.handleOut *= scale;
    }
}

// Where the particles draw a shape: each particle is born at the emitter and then follows the
// shape from its first point, so the figure is the shape moved to put that point on the
// emitter. Every shape therefore starts at the same place of its bounds, as near as its
// outline passes: the middle of the right side, (0.5, 0) once normalised. Every figure then
// sits at the same place beside the emitter, whichever shape is shown, and the scene puts the
// emitter that far to the right of the path. For a loop the first point is moved there (the
// segment through it split in two, the curve unchanged); an open shape is generated to end
// there and is reversed.
constexpr dvec2 kStart{0.5, 0.0};

void StartAtRightMiddle(Spline& spline) {
    const std::size_t n = spline.points.size();
    std::size_t bestSegment = 0;
    double bestT = 0.0;
    double bestDistance = 1e30;
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 4000; ++k) {
            const double t = k / 4000.0;
            const dvec2 p = Evaluate(spline.points[i], spline.points[(i + 1) % n], t);
            const double d = glm::length(p - kStart);
            if (d < bestDistance) {
                bestDistance = d;
                bestSegment = i;
                bestT = t;
            }
        }
    }
    std::size_t first = bestSegment;
    if (bestT > 1e-3) {
        // de Casteljau: the segment becomes two that trace the same curve.
        ControlPoint& a = spline.points[bestSegment];
        ControlPoint& b = spline.points[(bestSegment + 1) % n];
        const dvec2 p0 = a.position;
        const dvec2 p1 = a.position + a.handleOut;
        const dvec2 p2 = b.position + b.handleIn;
        const dvec2 p3 = b.position;
        const auto mix = [bestT](dvec2 u, dvec2 v) { return u + (v - u) * bestT; };
        const dvec2 q0 = mix(p0, p1), q1 = mix(p1, p2), q2 = mix(p2, p3);
        const dvec2 r0 = mix(q0, q1), r1 = mix(q1, q2);
        const dvec2 s = mix(r0, r1);
        a.handleOut = q0 - p0;
        b.handleIn = q2 - p3;
        first = bestSegment + 1;
        spline.points.insert(spline.points.begin() + static_cast<std::ptrdiff_t>(first),
                             ControlPoint{s, r0 - s, r1 - s});
    }
    std::rotate(spline.points.begin(), spline.points.begin() + static_cast<std::ptrdiff_t>(first),
                spline.points.end());
}

// Particles fade in over the first and out over the last few hundredths of their life, and
// the oldest have drifted a little from where the shape put them, so a closed outline drawn
// once would show a gap at its start. It is written instead as an open spline that goes round
// once and then on along its start for this much of its length, so that the faded ends
// overlap.
constexpr double kOverlap = 0.06;

double SegmentLength(const ControlPoint& a, const ControlPoint& b, double upTo = 1.0) {
    constexpr int kSteps = 400;
    double length = 0.0;
    dvec2 previous = a.position;
    for (int k = 1; k <= kSteps; ++k) {
        const dvec2 p = Evaluate(a, b, upTo * k / kSteps);
        length += glm::length(p - previous);
        previous = p;
    }
    return length;
}

void OverlapStart(Spline& spline) {
    const std::vector<ControlPoint> loop = spline.points;
    const std::size_t n = loop.size();
    std::vector<double> lengths;
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        lengths.push_back(SegmentLength(loop[i], loop[(i + 1) % n]));
        total += lengths.back();
    }
    std::vector<ControlPoint> open = loop;
    open.push_back(loop[0]); // the segment that closed the loop
    double left = kOverlap * total;
    for (std::size_t i = 0;; ++i) {
        const ControlPoint& b = loop[(i + 1) % n];
        if (lengths[i] < left) {
            left -= lengths[i];
            open.push_back(b);
            continue;
        }
        // The last piece: this segment up to where its length reaches what is left.
        ControlPoint& a = open.back();
        double low = 0.0, high = 1.0;
        for (int k = 0; k < 40; ++k) {
            const double mid = (low + high) / 2.0;
            (SegmentLength(a, b, mid) < left ? low : high) = mid;
        }
        const double t = (low + high) / 2.0;
        const dvec2 p0 = a.position, p1 = a.position + a.handleOut;
        const dvec2 p2 = b.position + b.handleIn, p3 = b.position;
        const auto mix = [t](dvec2 u, dvec2 v) { return u + (v - u) * t; };
        const dvec2 q0 = mix(p0, p1), q1 = mix(p1, p2), q2 = mix(p2, p3);
        const dvec2 r0 = mix(q0, q1), r1 = mix(q1, q2);
        const dvec2 end = mix(r0, r1);
        a.handleOut = q0 - p0;
        open.push_back({end, r0 - end, {0.0, 0.0}});
        break;
    }
    open.front().handleIn = {0.0, 0.0};
    spline.points = std::move(open);
    spline.loop = false;
}

// An open shape runs the other way: last point first, each point's handles swapped.
void Reverse(Spline& spline) {
    std::reverse(spline.points.begin(), spline.points.end());
    for (ControlPoint& point : spline.points) {
        std::swap(point.handleIn, point.handleOut);
    }
}

Spline Circle() {
    return FromCurve(
        "circle", true, [](double s) { return Polar(1.0, kTau * s + kPi / 2.0); }, Even(16, true));
}

// The classic heart curve; its samples at s = 0 and 0.5 sit on the cusps, whose derivative is
// zero, so the dip and the tip stay sharp.
Spline Heart() {
    const auto f = [](double s) {
        const double t = kTau * s;
        const double x = 16.0 * std::pow(std::sin(t), 3.0);
        const double y = 13.0 * std::cos(t) - 5.0 * std::cos(2.0 * t) - 2.0 * std::cos(3.0 * t) -
                         std::cos(4.0 * t);
        return dvec2(x, y);
    };
    return FromCurve("heart", true, f, Even(28, true));
}

// A regular five-point star, point up, with slightly rounded tips and sharp inner corners.
Spline Star() {
    constexpr double kOuter = 1.0;
    constexpr double kInner = 0.381966; // the regular pentagram's ratio
    constexpr double kRound = 0.1;      // how far from a tip its rounding starts
    Spline spline{"star", true, {}};
    for (int k = 0; k < 5; ++k) {
        const double angle = kPi / 2.0 + k * kTau / 5.0;
        const dvec2 tip = Polar(kOuter, angle);
        const dvec2 before = Polar(kInner, angle - kPi / 5.0);
        const dvec2 after = Polar(kInner, angle + kPi / 5.0);
        const dvec2 a = tip + glm::normalize(before - tip) * kRound;
        const dvec2 b = tip + glm::normalize(after - tip) * kRound;
        spline.points.push_back({a, {0.0, 0.0}, (tip - a) * 0.6});
        spline.points.push_back({b, (tip - b) * 0.6, {0.0, 0.0}});
        spline.points.push_back({after, {0.0, 0.0}, {0.0, 0.0}});
    }
    const std::size_t n = spline.points.size();
    for (std::size_t i = 1; i < n; i += 3) {
        Line(spline.points[i], spline.points[i + 1]);
        Line(spline.points[i + 1], spline.points[(i + 2) % n]);
    }
    return spline;
}

// An Archimedean spiral of 2.75 turns from near the centre outwards, a point every eighth turn;
// it ends at its right side and is drawn from there inwards.
Spline Spiral() {
    constexpr double kTurns = 2.75;
    const auto f = [](double s) { return Polar(0.06 + 0.94 * s, kPi / 2.0 + kTau * kTurns * s); };
    return FromCurve("spiral", false, f, Even(static_cast<int>(kTurns * 8.0) + 1, false));
}

// A figure eight like the handwritten digit: two round loops, the upper one a little smaller,
// crossing at the centre, the whole leaning 35 degrees to the right. Each loop's half-width at
// height y is 1.3 y sqrt((1 - y) / (1 + y)), widest at 0.62 of the loop's height. Upright and
// narrow, its outline would pass nowhere near the middle of its right side (see
// StartAtRightMiddle); leaning, it does.
Spline FigureEight() {
    constexpr double kLean = 35.0 * kPi / 180.0;
    const auto f = [](double s) {
        const double t = kTau * s;
        const double sine = std::sin(t);
        const double loop = sine > 0.0 ? 0.85 : 1.0;
        const dvec2 upright(2.6 * loop * sine * std::cos(t) / (1.0 + std::abs(sine)), loop * sine);
        return dvec2(upright.x * std::cos(kLean) + upright.y * std::sin(kLean),
                     -upright.x * std::sin(kLean) + upright.y * std::cos(kLean));
    };
    return FromCurve("figure-eight", true, f, Even(24, true));
}

// A lying infinity sign (lemniscate of Bernoulli).
Spline Infinity() {
    const auto f = [](double s) {
        const double t = kTau * s;
        const double d = 1.0 + std::sin(t) * std::sin(t);
        return dvec2(std::cos(t) / d, std::sin(t) * std::cos(t) / d);
    };
    return FromCurve("infinity", true, f, Even(24, true));
}

// Five round petals: the outer outline of five overlapping circles around the centre, each
// petal drawn as four arc segments between the notches where neighbouring petals cross.
Spline Flower() {
    constexpr int kPetals = 5;
    constexpr double kCentre = 0.3; // distance of a petal's circle from the centre
    constexpr double kRadius = 0.19;
    const double half = kPi / kPetals;
    // Notch: the outer crossing of two neighbouring circles, on the line between them.
    const double notch = kCentre * std::cos(half) +
                         std::sqrt(kRadius * kRadius - std::pow(kCentre * std::sin(half), 2.0));
    Spline spline{"flower", true, {}};
    for (int k = 0; k < kPetals; ++k) {
        const double angle = kPi / 2.0 + k * kTau / kPetals;
        const dvec2 centre = Polar(kCentre, angle);
        const dvec2 start = Polar(notch, angle - half) - centre;
        const dvec2 end = Polar(notch, angle + half) - centre;
        const double from = std::atan2(start.y, start.x);
        double sweep = std::atan2(end.y, end.x) - from;
        while (sweep < 0.0) {
            sweep += kTau;
        }
        constexpr int kArcs = 4;
        const double step = sweep / kArcs;
        const double handle = ArcHandle(kRadius, step);
        for (int i = 0; i < kArcs; ++i) {
            const double a = from + i * step;
            const dvec2 tangent(-std::sin(a), std::cos(a));
            // At a notch the previous petal's arc arrives along that petal's own tangent.
            dvec2 in = -tangent * handle;
            if (i == 0) {
                const dvec2 previousCentre = Polar(kCentre, angle - kTau / kPetals);
                const dvec2 r = centre + start - previousCentre;
                in = -dvec2(-r.y, r.x) / kRadius * handle;
            }
            spline.points.push_back({centre + Polar(kRadius, a), in, tangent * handle});
        }
    }
    return spline;
}

// Two full periods of a sine wave.
Spline Wave() {
    const auto f = [](double s) { return dvec2(s, 0.18 * std::sin(2.0 * kTau * s)); };
    return FromCurve("wave", false, f, Even(17, false));
}

// Four wings traced one after another out of the body at the centre: broad upper wings
// slanting a little up, smaller lower ones slanting down, so that the outline passes near
// the middle of the right side. A wing is a loop from the body out along its
// axis and back, narrow at the body and round at its outer edge.
Spline Butterfly() {
    struct Wing {
        double angle; // of the wing's axis, radians
        double length;
        double width;
    };
    static constexpr Wing kWings[] = {
        {0.45, 1.0, 0.7}, {-0.75, 0.72, 0.4}, {kPi + 0.75, 0.72, 0.4}, {kPi - 0.45, 1.0, 0.7}};
    const auto f = [](double s) {
        const double scaled = s * 4.0;
        const int index = std::clamp(static_cast<int>(std::floor(scaled)), 0, 3);
        const double x = kTau * (scaled - index);
        const Wing& wing = kWings[index];
        const double along = 0.5 * (1.0 - std::cos(x));
        const double across = 0.5 * std::sin(x) * std::sqrt(along);
        const dvec2 axis = Polar(1.0, wing.angle);
        const dvec2 side(-axis.y, axis.x);
        return axis * (wing.length * along) + side * (wing.width * across);
    };
    return FromCurve("butterfly", true, f, Even(40, true));
}

// The trefoil knot's outline: three lobes, one pointing right (its tip is then the middle of
// the right side), crossing three times.
Spline Trefoil() {
    const auto f = [](double s) {
        const double t = kTau * s;
        const dvec2 lobeUp(std::sin(t) + 2.0 * std::sin(2.0 * t),
                           -(std::cos(t) - 2.0 * std::cos(2.0 * t)));
        return dvec2(lobeUp.y, -lobeUp.x);
    };
    return FromCurve("trefoil", true, f, Even(30, true));
}

// A square with round corners: straight sides (with a point in the middle of each) and
// quarter-circle corners.
Spline RoundedSquare() {
    constexpr double kHalf = 1.0;
    constexpr double kCorner = 0.3;
    const double handle = ArcHandle(kCorner, kPi / 2.0);
    Spline spline{"rounded-square", true, {}};
    for (int side = 0; side < 4; ++side) {
        const double angle = kPi / 2.0 + side * kPi / 2.0; // outward normal of the side
        const dvec2 normal = Polar(1.0, angle);
        const dvec2 along(-normal.y, normal.x); // counter-clockwise direction on this side
        const dvec2 middle = normal * kHalf;
        const dvec2 end = middle + along * (kHalf - kCorner);
        const dvec2 next = Polar(1.0, angle + kPi / 2.0) * kHalf + normal * (kHalf - kCorner);
        spline.points.push_back({middle, {0.0, 0.0}, {0.0, 0.0}});
        spline.points.push_back({end, {0.0, 0.0}, along * handle});
        const dvec2 nextAlong = -normal;
        spline.points.push_back({next, -nextAlong * handle, {0.0, 0.0}});
    }
    const std::size_t n = spline.points.size();
    for (std::size_t i = 0; i < n; i += 3) {
        Line(spline.points[(i + n - 1) % n], spline.points[i]);
        Line(spline.points[i], spline.points[i + 1]);
    }
    return spline;
}

// Straight strokes with eight sharp corners, from mid-height to mid-height: half a stroke at
// each end.
Spline Zigzag() {
    constexpr int kCorners = 8;
    Spline spline{"zigzag", false, {}};
    spline.points.push_back({{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    for (int i = 0; i < kCorners; ++i) {
        const double x = (i + 0.5) / kCorners;
        spline.points.push_back({{x, i % 2 == 0 ? 0.17 : -0.17}, {0.0, 0.0}, {0.0, 0.0}});
    }
    spline.points.push_back({{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}});
    for (std::size_t i = 0; i + 1 < spline.points.size(); ++i) {
        Line(spline.points[i], spline.points[i + 1]);
    }
    return spline;
}

// Paths are not normalised: their size is part of how far the emitter wanders.
Spline SmallCircle() {
    return FromCurve(
        "small-circle", true, [](double s) { return Polar(0.15, kTau * s); }, Even(12, true));
}

// A wide Lissajous figure (3:2), slow and graceful, filling [-0.5, 0.5] x [-0.35, 0.35].
Spline Lissajous() {
    const auto f = [](double s) {
        const double t = kTau * s;
        return dvec2(0.5 * std::sin(3.0 * t + kPi / 2.0), 0.35 * std::sin(2.0 * t));
    };
    return FromCurve("lissajous", true, f, Even(36, true));
}

// A plain wide ellipse.
Spline Ellipse() {
    return FromCurve(
        "ellipse", true,
        [](double s) { return dvec2(0.5 * std::cos(kTau * s), 0.3 * std::sin(kTau * s)); },
        Even(16, true));
}

double Round5(double value) {
    const double rounded = std::round(value * 1e5) / 1e5;
    return rounded == 0.0 ? 0.0 : rounded; // no "-0.0" in the files
}

nlohmann::ordered_json Vector(dvec2 v) {
    return nlohmann::ordered_json::array({Round5(v.x), Round5(v.y), 0.0});
}

// One point per line keeps the files readable and their diffs small.
void Write(const Spline& spline, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot open " + path.string() + " for writing");
    }
    out << "{ \"name\": " << nlohmann::json(spline.name).dump()
        << ", \"loop\": " << (spline.loop ? "true" : "false") << ",\n  \"points\": [\n";
    for (std::size_t i = 0; i < spline.points.size(); ++i) {
        const ControlPoint& p = spline.points[i];
        nlohmann::ordered_json point;
        point["position"] = Vector(p.position);
        point["handleIn"] = Vector(p.handleIn);
        point["handleOut"] = Vector(p.handleOut);
        out << "    " << point.dump() << (i + 1 < spline.points.size() ? ",\n" : "\n");
    }
    out << "  ] }\n";
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void WriteAll(const std::vector<Spline>& splines, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < splines.size(); ++i) {
        const auto path = folder / (std::to_string(i) + "-" + splines[i].name + ".json");
        Write(splines[i], path);
        std::printf("%s: %zu points%s\n", path.c_str(), splines[i].points.size(),
                    splines[i].loop ? ", loop" : "");
    }
}

int Run(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: gen-shapes <asset folder>\n"
                     "writes <asset folder>/shapes/*.json and <asset folder>/paths/*.json\n");
        return 2;
    }
    const std::filesystem::path assets = argv[1];
    // The order is the shape index the behaviours select.
    std::vector<Spline> shapes = {Circle(),      Heart(),    Star(),          Spiral(),
                                  FigureEight(), Infinity(), Flower(),        Wave(),
                                  Butterfly(),   Trefoil(),  RoundedSquare(), Zigzag()};
    for (Spline& shape : shapes) {
        Normalise(shape);
    }
    for (Spline& shape : shapes) {
        if (shape.loop) {
            StartAtRightMiddle(shape);
            OverlapStart(shape);
        } else if (glm::length(shape.points.back().position - kStart) <
                   glm::length(shape.points.front().position - kStart)) {
            Reverse(shape);
        }
    }
    WriteAll(shapes, assets / "shapes");
    WriteAll({SmallCircle(), Lissajous(), Ellipse()}, assets / "paths");
    return 0;
}

} // namespace
} // namespace wp::tools

int main(int argc, char** argv) {
    try {
        return wp::tools::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-shapes: %s\n", e.what());
        return 1;
    }
}
