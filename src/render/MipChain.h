// The mipmap levels of an RGBA8 image made on the CPU, so a texture's upload needs no GL
// draw: on a CPU rasteriser glGenerateMipmap compiles a blit shader, which costs more at
// start than the whole first frame's trails. Plain memory; no GL.
#pragma once

#include <cstdint>
#include <vector>

namespace wp {

// True when every level down to 1x1 halves both sides exactly (both are powers of two);
// only then is each texel of a level one 2x2 block of the level above.
bool HalvesEvenly(int widthPx, int heightPx);

// The next level of an image whose sides halve evenly: max(w/2, 1) by max(h/2, 1). Each
// texel averages its 2x2 block first along the rows, then down the column, rounding half
// up at each step, as Mesa's rasterisers filter a level from the one above; a side of 1
// repeats its one texel. below is resized (its storage reused).
void HalveRgba(const std::uint8_t* above, int widthPx, int heightPx,
               std::vector<std::uint8_t>& below);

} // namespace wp
