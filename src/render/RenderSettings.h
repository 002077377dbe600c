// The renderer's quality settings. Plain data; the defaults are what the wallpaper ships.
#pragma once

namespace wp {

struct RenderSettings {
    int msaaSamples = 4;          // 1 turns multisampling off; clamped to what the GL offers
    bool bloom = true;            // the glow around trails, lines and sprites
    float bloomIntensity = 0.9f;  // 0 adds nothing
    int trailSubdivisions = 2;    // curve samples per recorded trail segment, 1..8
    float minLineWidthPx = 1.25f; // thinner trails and lines are widened to this and fade
};

} // namespace wp
