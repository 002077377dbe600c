/*
 * Keeps running totals for one scene load and fails at the given place as soon as a bound is
 * passed. Each count is added before it is compared, so a value equal to its bound is accepted,
 * and a failed call leaves the total raised. Single sizes are checked before they enter a sum,
 * which keeps the sums far from overflow.
 */
#include "content/SceneBudget.h"

namespace wp {

namespace {

const char* const kSee = " (the bounds are in assets/scenes/README.md)";

std::string Text(std::int64_t n) {
    return std::to_string(n);
}

} // namespace

// The 10,000th object passes and the 10,001st fails.
void SceneBudget::CountObject(const ScenePlace& at) {
    if (++objects_ > kMaxObjects)
        at.Fail("more than " + Text(kMaxObjects) + " objects, the bound for a scene" + kSee);
}

void SceneBudget::CountComponent(const ScenePlace& at) {
    if (++components_ > kMaxComponents)
        at.Fail("more than " + Text(kMaxComponents) + " components, the bound for a scene" + kSee);
}

// The two places are separate so that an error points at the number that is wrong. Zero particles
// are allowed, but a trail needs at least one point.
void SceneBudget::CountEmitter(std::int64_t maxParticles, const ScenePlace& particlesAt,
                               std::int64_t maxPointsPerTrail, const ScenePlace& pointsAt) {
    if (maxParticles < 0 || maxParticles > kMaxParticles)
        particlesAt.Fail("maxParticles " + Text(maxParticles) + " is outside the bound of 0.." +
                         Text(kMaxParticles) + " particles an emitter may hold" + kSee);
    if (maxPointsPerTrail < 1 || maxPointsPerTrail > kMaxPointsPerTrail)
        pointsAt.Fail("maxPointsPerTrail " + Text(maxPointsPerTrail) +
                      " is outside the bound of 1.." + Text(kMaxPointsPerTrail) +
                      " points a trail may keep" + kSee);
    // Both are within their bounds, so neither sum nor product can overflow.
    particles_ += maxParticles;
    if (particles_ > kMaxParticles)
        particlesAt.Fail("maxParticles " + Text(maxParticles) + " brings the scene's emitters to " +
                         Text(particles_) + " particles, over the bound of " + Text(kMaxParticles) +
                         " for all emitters together" + kSee);
    // The largest product is 1,000,000 * 4096 = 4,096,000,000, which needs the 64-bit type. One
    // emitter with 1,000,000 particles and 64 points uses the whole trail bound; with 65 points it
    // fails.
    const std::int64_t points = maxParticles * maxPointsPerTrail;
    trailPoints_ += points;
    if (trailPoints_ > kMaxTrailPoints)
        particlesAt.Fail("maxParticles " + Text(maxParticles) + " times maxPointsPerTrail " +
                         Text(maxPointsPerTrail) + " brings the scene's trails to " +
                         Text(trailPoints_) + " points, over the bound of " +
                         Text(kMaxTrailPoints) + " for all emitters together" + kSee);
}

// Ten splines of 10,000 points fill the scene's total exactly, and one more point fails.
void SceneBudget::CountSplinePoints(std::size_t points, const ScenePlace& at) {
    if (points > kMaxSplinePoints)
        at.Fail(Text(static_cast<std::int64_t>(points)) + " control points, over the bound of " +
                Text(kMaxSplinePoints) + " for one spline" + kSee);
    splinePoints_ += points;
    if (splinePoints_ > kMaxSceneSplinePoints)
        at.Fail(Text(static_cast<std::int64_t>(points)) +
                " control points bring the scene's splines to " +
                Text(static_cast<std::int64_t>(splinePoints_)) + ", over the bound of " +
                Text(kMaxSceneSplinePoints) + " for all splines together" + kSee);
}

void SceneBudget::CountTexture(std::uint32_t width, std::uint32_t height, const ScenePlace& at) {
    if (++textures_ > kMaxTextures)
        at.Fail("more than " + Text(kMaxTextures) + " textures, the bound for a scene" + kSee);
    // Checking the sides first limits one image to 4096 * 4096 = 16,777,216 pixels. Four of these
    // reach the scene's total exactly.
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        at.Fail("the image is " + Text(width) + "x" + Text(height) + " pixels, over the bound of " +
                Text(kMaxTextureSide) + " pixels a side" + kSee);
    texturePixels_ += std::int64_t{width} * height;
    if (texturePixels_ > kMaxTexturePixels)
        at.Fail("the image's " + Text(std::int64_t{width} * height) +
                " pixels bring the scene's textures to " + Text(texturePixels_) +
                ", over the bound of " + Text(kMaxTexturePixels) + " for all textures together" +
                kSee);
}

void SceneBudget::CheckList(std::size_t entries, const ScenePlace& at) {
    if (entries > kMaxListEntries)
        at.Fail(Text(static_cast<std::int64_t>(entries)) + " entries, over the bound of " +
                Text(kMaxListEntries) + " for a list" + kSee);
}

// Returns the reason instead of failing, because the callers throw their own SceneError without a
// place inside the file. A file of exactly 16,777,216 bytes is accepted.
std::string SceneBudget::FileTooLarge(std::uintmax_t bytes) {
    if (bytes <= kMaxFileBytes)
        return "";
    return "the file is over the bound of " + Text(kMaxFileBytes) +
           " bytes for a file a scene reads" + kSee;
}

} // namespace wp
