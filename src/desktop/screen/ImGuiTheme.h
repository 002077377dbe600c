// The settings screen's look in Dear ImGui, the same in every window and in the page:
// rounded dark panels with one accent colour, and a font size that follows the height.
#pragma once

namespace wp {

// The font size in pixels for a window heightPx tall (15 to 30).
float ImGuiThemeFontPx(int heightPx);

// Styles the current ImGui context, with every size times scale (font px / 16).
void ApplyImGuiTheme(float scale);

} // namespace wp
