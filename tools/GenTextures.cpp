// gen-textures: writes the trail textures trail<N>.png into a folder, and optionally a preview.
//
// Layout of every texture: u (x, left to right) runs along the trail from its head (u = 0, the
// newest point, at the particle) to its tail (u = 1); v (y) runs across its width. Pixels are
// straight-alpha RGBA with white colour everywhere and the pattern in alpha, so the trail shader
// multiplies the trail colour by the texel and blends additively with (source alpha, one).
// Alpha is zero on the first and last row and column, so ribbons never show a hard border.
#include "Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace wp::tools {
namespace {

constexpr int kWidth = 1024; // texels along the trail
constexpr int kHeight = 64;  // texels across
constexpr int kSuper = 4;    // samples per texel and axis; the box filter anti-aliases
// Patterns are laid out for a trail about this many widths long, so beads and sparkles come
// out round there; longer trails stretch them a little, which reads as motion.
constexpr double kAspect = 40.0;
constexpr double kPi = std::numbers::pi;

double Gauss(double x, double sigma) {
    return std::exp(-0.5 * x * x / (sigma * sigma));
}

double Smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Light for two overlapping glows without exceeding one.
double Screen(double a, double b) {
    return 1.0 - (1.0 - a) * (1.0 - b);
}

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Deterministic pseudo-random numbers in 0..1; fixed seeds keep the files byte-identical.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    double Next() {
        state_ = Mix(state_);
        return static_cast<double>(state_ >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t state_;
};

double Hash2(std::int64_t x, std::int64_t y, std::uint64_t seed) {
    const std::uint64_t h =
        Mix(Mix(static_cast<std::uint64_t>(x) ^ seed) + static_cast<std::uint64_t>(y));
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Smooth value noise in 0..1.
double Noise2(double x, double y, std::uint64_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx);
    const auto iy = static_cast<std::int64_t>(fy);
    const double tx = Smoothstep(0.0, 1.0, x - fx);
    const double ty = Smoothstep(0.0, 1.0, y - fy);
    const double a = Hash2(ix, iy, seed);
    const double b = Hash2(ix + 1, iy, seed);
    const double c = Hash2(ix, iy + 1, seed);
    const double d = Hash2(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double Fbm(double x, double y, int octaves, std::uint64_t seed) {
    double sum = 0.0;
    double amplitude = 0.5;
    double norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Noise2(x, y, seed + static_cast<std::uint64_t>(i));
        norm += amplitude;
        amplitude *= 0.5;
        x *= 2.0;
        y *= 2.0;
    }
    return sum / norm;
}

// Oversampled alpha of one texture. Coordinates of a sample: u 0..1 along, y -0.5..0.5 across,
// and X = u * kAspect, the distance from the head in trail widths.
class Field {
public:
    static constexpr int kCols = kWidth * kSuper;
    static constexpr int kRows = kHeight * kSuper;

    Field() : values_(static_cast<std::size_t>(kCols) * kRows, 0.0) {}

    static double U(int col) { return (col + 0.5) / kCols; }
    static double Y(int row) { return (row + 0.5) / kRows - 0.5; }

    double& At(int col, int row) { return values_[static_cast<std::size_t>(row) * kCols + col]; }
    double At(int col, int row) const {
        return values_[static_cast<std::size_t>(row) * kCols + col];
    }

    // Sets every sample to f(u, y).
    void Evaluate(const std::function<double(double u, double y)>& f) {
        for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < kCols; ++col) {
                At(col, row) = f(U(col), Y(row));
            }
        }
    }

    // Adds a round gaussian spot centred at (X, y) in trail widths.
    void AddSpot(double centreX, double centreY, double sigma, double amplitude) {
        const double reach = 3.5 * sigma;
        const int col0 = std::max(0, static_cast<int>((centreX - reach) / kAspect * kCols));
        const int col1 = std::min(kCols - 1, static_cast<int>((centreX + reach) / kAspect * kCols));
        const int row0 = std::max(0, static_cast<int>((centreY - reach + 0.5) * kRows));
        const int row1 = std::min(kRows - 1, static_cast<int>((centreY + reach + 0.5) * kRows));
        for (int row = row0; row <= row1; ++row) {
            for (int col = col0; col <= col1; ++col) {
                const double dx = U(col) * kAspect - centreX;
                const double dy = Y(row) - centreY;
                At(col, row) += amplitude * Gauss(std::sqrt(dx * dx + dy * dy), sigma);
            }
        }
    }

private:
    std::vector<double> values_;
};

// Box-filters the field to texels and applies the border fades every texture shares.
std::vector<std::uint8_t> Resolve(const Field& field) {
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(kWidth) * kHeight, 0);
    for (int y = 1; y < kHeight - 1; ++y) {
        const double v = (y + 0.5) / kHeight;
        const double across = Smoothstep(0.0, 0.1, v) * Smoothstep(0.0, 0.1, 1.0 - v);
        for (int x = 1; x < kWidth - 1; ++x) {
            const double u = (x + 0.5) / kWidth;
            // A short fade-in at the head rounds the ribbon's front; the tail always ends at zero.
            const double along = Smoothstep(0.0, 0.012, u) * Smoothstep(1.0, 0.985, u);
            double sum = 0.0;
            for (int sy = 0; sy < kSuper; ++sy) {
                for (int sx = 0; sx < kSuper; ++sx) {
                    sum += std::clamp(field.At(x * kSuper + sx, y * kSuper + sy), 0.0, 1.0);
                }
            }
            const double a = sum / (kSuper * kSuper) * across * along;
            alpha[static_cast<std::size_t>(y) * kWidth + x] =
                static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
        }
    }
    return alpha;
}

// Distance from (X, y) to the curve y = f(X), measured across the curve, in trail widths.
double DistanceToCurve(double x, double y, const std::function<double(double)>& f) {
    constexpr double h = 1e-3;
    const double slope = (f(x + h) - f(x - h)) / (2.0 * h);
    return std::abs(y - f(x)) / std::sqrt(1.0 + slope * slope);
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// 0: a soft gaussian glow that fades gently towards the tail.
void SoftGlow(Field& field) {
    field.Evaluate([](double u, double y) { return Gauss(y, 0.13) * std::pow(1.0 - u, 0.7); });
}

// 1: a thin white-hot core inside a wide faint halo; the core outlasts the halo.
void CoreHalo(Field& field) {
    field.Evaluate([](double u, double y) {
        const double core = Gauss(y, 0.026) * std::pow(1.0 - u, 0.5);
        const double halo = 0.4 * Gauss(y, 0.15) * (1.0 - u);
        return Screen(core, halo);
    });
}

// 2: two parallel glowing lines with a faint haze between them.
void DoubleLine(Field& field) {
    field.Evaluate([](double u, double y) {
        const double lines = 0.95 * (Gauss(y - 0.19, 0.032) + Gauss(y + 0.19, 0.032));
        const double haze = 0.12 * Gauss(y, 0.17);
        return Screen(lines, haze) * std::pow(1.0 - u, 0.8);
    });
}

// 3: a string of round beads on a faint thread, shrinking and dimming towards the tail.
void Beads(Field& field) {
    constexpr int kCount = 32;
    field.Evaluate([](double u, double y) { return 0.09 * Gauss(y, 0.035) * (1.0 - u); });
    for (int i = 0; i < kCount; ++i) {
        const double u = (i + 0.5) / kCount;
        const double sigma = 0.13 * (1.0 - 0.45 * u);
        field.AddSpot(u * kAspect, 0.0, sigma, std::pow(1.0 - u, 0.6));
    }
}

// 4: glowing dashes with rounded ends.
void Dashes(Field& field) {
    constexpr int kCount = 16;
    constexpr double kPitch = kAspect / kCount;
    constexpr double kLength = 0.55 * kPitch;
    field.Evaluate([](double u, double y) {
        const double x = u * kAspect;
        const double start = std::floor(x / kPitch) * kPitch + 0.5 * (kPitch - kLength);
        const double d = DistanceToSegment(x, y, start + 0.12, 0.0, start + kLength - 0.12, 0.0);
        const double dash = Screen(Gauss(d, 0.055), 0.3 * Gauss(d, 0.14));
        return dash * std::pow(1.0 - u, 0.7);
    });
}

// 5: scattered glitter of many sizes over a faint glow, denser at the head.
void Sparkle(Field& field) {
    field.Evaluate([](double u, double y) { return 0.08 * Gauss(y, 0.14) * (1.0 - u); });
    Rng rng(0x5EED5EEDull);
    constexpr int kCount = 520;
    for (int i = 0; i < kCount; ++i) {
        const double u = std::pow(rng.Next(), 1.3);
        // Box-Muller: grains gather near the middle of the trail.
        const double r = std::sqrt(-2.0 * std::log(std::max(rng.Next(), 1e-12)));
        const double y = std::clamp(0.12 * r * std::cos(2.0 * kPi * rng.Next()), -0.32, 0.32);
        const double size = rng.Next();
        const double sigma = 0.03 + 0.06 * size * size * size;
        // Mostly faint grains with a few bright glints.
        const double glint = rng.Next();
        const double brightness = (0.2 + 0.8 * glint * glint) * std::pow(1.0 - u, 0.5);
        field.AddSpot(u * kAspect, y, sigma, brightness);
    }
}

// 6: a flat ribbon twisting about its axis: two edge strands that cross, the front one
// brighter, with the ribbon's face faintly lit between them.
void TwistedRibbon(Field& field) {
    constexpr double kTurns = 8.0;
    constexpr double kHalfWidth = 0.3;
    field.Evaluate([](double u, double y) {
        const double x = u * kAspect;
        const double w = 2.0 * kPi * kTurns / kAspect;
        const auto edgeA = [w](double s) { return kHalfWidth * std::cos(w * s); };
        const auto edgeB = [w](double s) { return -kHalfWidth * std::cos(w * s); };
        const double facing = std::sin(w * x); // which edge is nearer to the viewer
        const double a = (0.65 + 0.35 * facing) * Gauss(DistanceToCurve(x, y, edgeA), 0.03);
        const double b = (0.65 - 0.35 * facing) * Gauss(DistanceToCurve(x, y, edgeB), 0.03);
        const double face = std::abs(y) < std::abs(edgeA(x)) ? 0.14 : 0.0;
        const double glow = 0.1 * Gauss(y, 0.2);
        return Screen(Screen(a, b), Screen(face, glow)) * std::pow(1.0 - u, 0.6);
    });
}

// 7: a glowing glass tube seen side-on: bright rims, a dim hollow middle.
void HollowTube(Field& field) {
    constexpr double kRadius = 0.32;
    field.Evaluate([](double u, double y) {
        const double d = std::abs(y) - kRadius;
        const double rim = Screen(0.95 * Gauss(d, 0.035), 0.3 * Gauss(d, 0.09));
        const double inside = 0.16 * (1.0 - Smoothstep(-0.06, 0.0, d));
        return Screen(rim, inside) * std::pow(1.0 - u, 0.8);
    });
}

// 8: a comet: a bright round head with a widening tail that fades to nothing.
void Comet(Field& field) {
    field.Evaluate([](double u, double y) {
        const double x = u * kAspect;
        const double head = Gauss(std::hypot(x - 0.5, y), 0.2);
        const double tail = 0.75 * Gauss(y, 0.05 + 0.15 * std::sqrt(u)) * std::exp(-2.2 * u);
        const double core = Gauss(y, 0.025 + 0.03 * u) * std::pow(1.0 - u, 3.0);
        return Screen(head, Screen(tail, core)) * (1.0 - u);
    });
}

// 9: a crackling electric filament that wanders across the trail.
void Lightning(Field& field) {
    // The bolt is jagged, so distances come from a dense table of its points rather than from
    // its local slope, which would smear the glow at every kink.
    constexpr double kStep = 0.004; // trail widths between table points
    constexpr double kReach = 0.3;  // beyond this the glow is invisible
    std::vector<double> bolt;
    for (double x = -kReach; x <= kAspect + kReach; x += kStep) {
        bolt.push_back(0.55 * (Fbm(x * 0.7, 3.5, 5, 91) - 0.5));
    }
    field.Evaluate([&bolt](double u, double y) {
        const double x = u * kAspect;
        const auto centre = static_cast<std::ptrdiff_t>((x + kReach) / kStep);
        const auto span = static_cast<std::ptrdiff_t>(kReach / kStep);
        double best = kReach * kReach;
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, centre - span);
             i < std::min<std::ptrdiff_t>(std::ssize(bolt), centre + span); ++i) {
            const double dx = static_cast<double>(i) * kStep - kReach - x;
            const double dy = bolt[static_cast<std::size_t>(i)] - y;
            best = std::min(best, dx * dx + dy * dy);
        }
        const double d = std::sqrt(best);
        const double flicker = 0.5 + 0.5 * Fbm(x * 0.6, 9.0, 2, 17);
        const double glow = Screen(Gauss(d, 0.022), 0.35 * Gauss(d, 0.08));
        return Screen(glow * flicker, 0.08 * Gauss(y, 0.18)) * std::pow(1.0 - u, 0.6);
    });
}

// 10: a run of chevrons pointing towards the head, like an arrow's fletching.
void Chevrons(Field& field) {
    constexpr int kCount = 20;
    constexpr double kPitch = kAspect / kCount;
    field.Evaluate([](double u, double y) {
        const double x = u * kAspect;
        const double tip = std::floor(x / kPitch) * kPitch + 0.3;
        double d = DistanceToSegment(x, y, tip, 0.0, tip + 0.9, 0.3);
        d = std::min(d, DistanceToSegment(x, y, tip, 0.0, tip + 0.9, -0.3));
        // The previous chevron's arms reach into this cell.
        d = std::min(d, DistanceToSegment(x, y, tip - kPitch, 0.0, tip - kPitch + 0.9, 0.3));
        d = std::min(d, DistanceToSegment(x, y, tip - kPitch, 0.0, tip - kPitch + 0.9, -0.3));
        const double chevron = Screen(0.9 * Gauss(d, 0.035), 0.25 * Gauss(d, 0.1));
        return Screen(chevron, 0.07 * Gauss(y, 0.15)) * std::pow(1.0 - u, 0.7);
    });
}

// 11: soft drifting smoke with wisps that thin out towards the tail.
void Smoke(Field& field) {
    field.Evaluate([](double u, double y) {
        const double x = u * kAspect;
        const double warp = Fbm(x * 0.25, y * 2.0, 3, 7) - 0.5;
        const double density = Fbm(x * 0.35 + 2.0 * warp, y * 3.0 + 1.5 * warp, 5, 23);
        const double wisps = Smoothstep(0.4, 0.75, density);
        const double body = Gauss(y, 0.16 + 0.05 * u);
        return body * (0.12 + 0.95 * wisps) * std::pow(1.0 - u, 0.8);
    });
}

struct TextureDef {
    std::string_view name;
    void (*draw)(Field&);
};

constexpr std::array kTextures = {
    TextureDef{"soft glow", SoftGlow},
    TextureDef{"core and halo", CoreHalo},
    TextureDef{"double line", DoubleLine},
    TextureDef{"beads", Beads},
    TextureDef{"dashes", Dashes},
    TextureDef{"sparkle", Sparkle},
    TextureDef{"twisted ribbon", TwistedRibbon},
    TextureDef{"hollow tube", HollowTube},
    TextureDef{"comet", Comet},
    TextureDef{"lightning", Lightning},
    TextureDef{"chevrons", Chevrons},
    TextureDef{"smoke", Smoke},
};

Image ToImage(const std::vector<std::uint8_t>& alpha) {
    Image image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            image.Set(x, y, 1.0f, 1.0f, 1.0f,
                      alpha[static_cast<std::size_t>(y) * kWidth + x] / 255.0f);
        }
    }
    return image;
}

// Bilinear lookup with clamped edges, the way the renderer samples.
double Sample(const std::vector<std::uint8_t>& alpha, double u, double v) {
    const double fx = std::clamp(u * kWidth - 0.5, 0.0, kWidth - 1.0);
    const double fy = std::clamp(v * kHeight - 0.5, 0.0, kHeight - 1.0);
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, kWidth - 1);
    const int y1 = std::min(y0 + 1, kHeight - 1);
    const double tx = fx - x0;
    const double ty = fy - y0;
    const auto at = [&alpha](int x, int y) {
        return alpha[static_cast<std::size_t>(y) * kWidth + x] / 255.0;
    };
    const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
    const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
    return top + (bottom - top) * ty;
}

// Additive picture of a frame, clamped like an 8-bit framebuffer when written.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), rgb_(width * height * 3) {}

    void Fill(double r, double g, double b) {
        for (int i = 0; i < width_ * height_; ++i) {
            rgb_[i * 3] = r;
            rgb_[i * 3 + 1] = g;
            rgb_[i * 3 + 2] = b;
        }
    }

    void Add(int x, int y, double r, double g, double b) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return;
        }
        double* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
        p[0] += r;
        p[1] += g;
        p[2] += b;
    }

    // A ribbon along a gentle sine from left to right; its head (u = 0) is at the right end.
    void AddRibbon(const std::vector<std::uint8_t>& alpha, double left, double centreY,
                   double length, double width, double amplitude, double phase,
                   const std::array<double, 3>& colour) {
        constexpr double kStep = 0.25;
        const double wavelength = length / 1.5;
        std::vector<double> xs;
        std::vector<double> ys;
        std::vector<double> arc;
        for (double x = 0.0; x <= length; x += kStep) {
            xs.push_back(left + x);
            ys.push_back(centreY + amplitude * std::sin(2.0 * kPi * x / wavelength + phase));
            arc.push_back(arc.empty() ? 0.0
                                      : arc.back() + std::hypot(xs.back() - xs[xs.size() - 2],
                                                                ys.back() - ys[ys.size() - 2]));
        }
        const double total = arc.back();
        const int reach = static_cast<int>(width / kStep) + 4;
        for (int py = static_cast<int>(centreY - amplitude - width);
             py <= static_cast<int>(centreY + amplitude + width); ++py) {
            for (int px = static_cast<int>(left); px <= static_cast<int>(left + length); ++px) {
                const double cx = px + 0.5;
                const double cy = py + 0.5;
                const int guess = static_cast<int>((cx - left) / kStep);
                int best = -1;
                double bestDistance = 1e30;
                for (int i = std::max(0, guess - reach);
                     i <= std::min(static_cast<int>(xs.size()) - 1, guess + reach); ++i) {
                    const double d = (cx - xs[i]) * (cx - xs[i]) + (cy - ys[i]) * (cy - ys[i]);
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
                if (best <= 0 || best >= static_cast<int>(xs.size()) - 1) {
                    continue; // beyond the ends
                }
                const double tx = xs[best + 1] - xs[best - 1];
                const double ty = ys[best + 1] - ys[best - 1];
                const double side =
                    ((cx - xs[best]) * ty - (cy - ys[best]) * tx) / std::hypot(tx, ty);
                const double v = 0.5 + side / width;
                if (v < 0.0 || v > 1.0) {
                    continue;
                }
                const double a = Sample(alpha, 1.0 - arc[best] / total, v);
                Add(px, py, colour[0] * a, colour[1] * a, colour[2] * a);
            }
        }
    }

    Image ToImage() const {
        Image image(width_, height_);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const double* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
                image.Set(x, y, static_cast<float>(p[0]), static_cast<float>(p[1]),
                          static_cast<float>(p[2]), 1.0f);
            }
        }
        return image;
    }

private:
    int width_;
    int height_;
    std::vector<double> rgb_;
};

// Each texture twice: raw on the background, then as three overlapping coloured trails.
Image Preview(const std::vector<std::vector<std::uint8_t>>& textures) {
    constexpr int kRow = 250;
    constexpr int kMargin = 40;
    Canvas canvas(kWidth + 2 * kMargin + 300, static_cast<int>(textures.size()) * kRow);
    canvas.Fill(0.02, 0.025, 0.05);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const int top = static_cast<int>(i) * kRow;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const double a = textures[i][static_cast<std::size_t>(y) * kWidth + x] / 255.0;
                canvas.Add(kMargin + x, top + 10 + y, a, a, a);
            }
        }
        canvas.AddRibbon(textures[i], kMargin, top + 130, kWidth + 250, 32.0, 30.0, 0.0,
                         {0.2, 0.85, 1.0});
        canvas.AddRibbon(textures[i], kMargin + 100, top + 140, kWidth + 100, 20.0, 40.0, 2.0,
                         {1.0, 0.3, 0.8});
        canvas.AddRibbon(textures[i], kMargin + 500, top + 200, 520.0, 13.0, 15.0, 1.0,
                         {1.0, 0.7, 0.2});
    }
    Image image = canvas.ToImage();
    for (std::size_t i = 0; i < textures.size(); ++i) {
        image.DrawNumber(6, static_cast<int>(i) * kRow + 12, static_cast<int>(i), 4, 0.9f, 0.9f,
                         0.9f);
    }
    return image;
}

int Run(int argc, char** argv) {
    std::filesystem::path outDir;
    std::filesystem::path previewPath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--preview" && i + 1 < argc) {
            previewPath = argv[++i];
        } else if (!arg.starts_with("-") && outDir.empty()) {
            outDir = arg;
        } else {
            outDir.clear();
            break;
        }
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: gen-textures <output folder> [--preview <png>]\n");
        return 2;
    }
    std::filesystem::create_directories(outDir);
    std::vector<std::vector<std::uint8_t>> textures;
    for (std::size_t i = 0; i < kTextures.size(); ++i) {
        Field field;
        kTextures[i].draw(field);
        textures.push_back(Resolve(field));
        const auto path = outDir / ("trail" + std::to_string(i) + ".png");
        ToImage(textures.back()).WritePng(path);
        std::printf("%s: %.*s\n", path.c_str(), static_cast<int>(kTextures[i].name.size()),
                    kTextures[i].name.data());
    }
    if (!previewPath.empty()) {
        Preview(textures).WritePng(previewPath);
        std::printf("%s: preview\n", previewPath.c_str());
    }
    return 0;
}

} // namespace
} // namespace wp::tools

int main(int argc, char** argv) {
    try {
        return wp::tools::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-textures: %s\n", e.what());
        return 1;
    }
}
