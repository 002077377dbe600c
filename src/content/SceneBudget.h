// The bounds on every size a scene file gives, directly or through the files it names, and
// the running account of one load against them: no scene can make the program allocate
// without limit. Each is checked before anything of that size is allocated; a size past
// its bound rejects the file (SceneError, with the place). Documented in
// assets/scenes/README.md. Depends on nothing but the scene place.
#pragma once

#include "content/ScenePlace.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wp {

class SceneBudget {
public:
    // Any one file a scene reads: the scene itself, a shape or path file, a texture.
    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
    static constexpr std::size_t kMaxObjects = 10'000;    // objects of a scene, nested included
    static constexpr std::size_t kMaxComponents = 10'000; // components of a scene
    // maxParticles of one emitter, and of all emitters of a scene together: 80 times the
    // built-in scene's; with the trail-point bound it holds the worst scene's memory to the
    // figures written in assets/scenes/README.md.
    static constexpr std::int64_t kMaxParticles = 100'000;
    static constexpr std::int64_t kMaxPointsPerTrail = 4096; // maxPointsPerTrail of an emitter
    // maxParticles times maxPointsPerTrail, of all emitters of a scene together: as many as
    // the particle bound at the default 64 points a trail.
    static constexpr std::int64_t kMaxTrailPoints = 6'400'000;
    static constexpr std::size_t kMaxSplinePoints = 10'000; // control points of one spline
    // Control points of all splines of a scene together; a spline file counts at every use.
    static constexpr std::size_t kMaxSceneSplinePoints = 100'000;
    static constexpr std::size_t kMaxListEntries = 65'536; // entries of any other list field
    static constexpr std::size_t kMaxTextures = 256;
    static constexpr std::uint32_t kMaxTextureSide = 4096; // pixels, width and height
    // Pixels of all textures of a scene together (256 MiB as 8-bit RGBA).
    static constexpr std::int64_t kMaxTexturePixels = 64ll << 20;

    // Each of these counts one more thing of the scene, or fails at `at` naming the bound.
    void CountObject(const ScenePlace& at);
    void CountComponent(const ScenePlace& at);
    // An emitter's sizes, as the file gives them or as the emitter's defaults.
    void CountEmitter(std::int64_t maxParticles, const ScenePlace& particlesAt,
                      std::int64_t maxPointsPerTrail, const ScenePlace& pointsAt);
    void CountSplinePoints(std::size_t points, const ScenePlace& at);
    void CountTexture(std::uint32_t width, std::uint32_t height, const ScenePlace& at);

    // Fails at `at` when a list field has more than kMaxListEntries entries.
    static void CheckList(std::size_t entries, const ScenePlace& at);
    // The reason a file of `bytes` bytes is refused, or "" when it is within kMaxFileBytes.
    static std::string FileTooLarge(std::uintmax_t bytes);

private:
    std::size_t objects_ = 0;
    std::size_t components_ = 0;
    std::int64_t particles_ = 0;
    std::int64_t trailPoints_ = 0;
    std::size_t splinePoints_ = 0;
    std::size_t textures_ = 0;
    std::int64_t texturePixels_ = 0;
};

} // namespace wp
