// The renderer's quality settings. Plain data; the defaults are what the wallpaper ships.
#pragma once

#include <string_view>

namespace wp {

struct RenderSettings {
    int msaaSamples = 4;          // 1 turns multisampling off; clamped to what the GL offers
    bool bloom = true;            // the glow around trails, lines and sprites
    float bloomIntensity = 0.9f;  // 0 adds nothing
    int glowResolution = 0;       // 0 blurs from half the frame's size, 1 from a quarter
    int trailSubdivisions = 2;    // curve samples per recorded trail segment, 1..8
    // The trails are drawn into an image of this share of the frame's size, then spread over
    // it (1: straight into the frame). Their soft edges hide the coarser grid down to half.
    float trailScale = 1.0f;
    float minLineWidthPx = 1.25f; // thinner trails and lines are widened to this and fade
};

// True for a GL renderer string of a rasteriser that runs on the CPU (Mesa's llvmpipe,
// softpipe and swrast, SwiftShader). There multisampling costs a large share of every
// frame, while the trails' soft-edged textures look the same without it.
constexpr bool IsSoftwareRasterizer(std::string_view glRenderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "SwiftShader"}) {
        if (glRenderer.find(name) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace wp
