/*
 * Computes the settings screen's font size from a height and writes sizes and colours into the
 * current ImGui context's style. The two are linked by the scale, which is the font size over 16.
 */
#include "desktop/screen/ImGuiTheme.h"

#include <imgui.h>

#include <algorithm>

namespace wp {

// The clamp takes over below 825 and above 1650 pixels: 1100 gives 20, 600 gives 15 instead of
// 10.9, and 2160 gives 30 instead of 39.3.
float ImGuiThemeFontPx(int heightPx) {
    return std::clamp(static_cast<float>(heightPx) / 55.0f, 15.0f, 30.0f);
}

// Needs a current context. The sizes below are written for a 16 pixel font.
void ApplyImGuiTheme(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    // Comes first because it sets the whole colour table, which would undo the colours chosen
    // below.
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = 12.0f;
    style.ChildRounding = 8.0f;
    style.FrameRounding = 6.0f;
    style.PopupRounding = 8.0f;
    style.GrabRounding = 6.0f;
    style.ScrollbarRounding = 8.0f;
    style.WindowBorderSize = 0.0f;
    style.FrameBorderSize = 0.0f;
    style.WindowPadding = {18, 16};
    style.FramePadding = {10, 6};
    style.ItemSpacing = {10, 8};
    style.ItemInnerSpacing = {8, 6};
    style.ScrollbarSize = 12.0f;
    style.GrabMinSize = 14.0f;

    ImVec4* c = style.Colors;
    const ImVec4 accent(0.42f, 0.62f, 1.00f, 1.00f);
    c[ImGuiCol_WindowBg] = {0.055f, 0.063f, 0.094f, 0.94f};
    c[ImGuiCol_PopupBg] = {0.08f, 0.09f, 0.13f, 0.98f};
    c[ImGuiCol_Border] = {1, 1, 1, 0.08f};
    c[ImGuiCol_Text] = {0.92f, 0.93f, 0.96f, 1};
    c[ImGuiCol_TextDisabled] = {0.55f, 0.58f, 0.66f, 1};
    // White at a low alpha lightens whatever lies behind it, so hovered and active differ only in
    // strength.
    c[ImGuiCol_FrameBg] = {1, 1, 1, 0.06f};
    c[ImGuiCol_FrameBgHovered] = {1, 1, 1, 0.10f};
    c[ImGuiCol_FrameBgActive] = {1, 1, 1, 0.14f};
    c[ImGuiCol_Button] = {1, 1, 1, 0.07f};
    c[ImGuiCol_ButtonHovered] = {accent.x, accent.y, accent.z, 0.35f};
    c[ImGuiCol_ButtonActive] = {accent.x, accent.y, accent.z, 0.55f};
    c[ImGuiCol_Header] = {accent.x, accent.y, accent.z, 0.28f};
    c[ImGuiCol_HeaderHovered] = {accent.x, accent.y, accent.z, 0.38f};
    c[ImGuiCol_HeaderActive] = {accent.x, accent.y, accent.z, 0.50f};
    c[ImGuiCol_CheckMark] = accent;
    c[ImGuiCol_SliderGrab] = accent;
    c[ImGuiCol_SliderGrabActive] = {0.60f, 0.75f, 1.0f, 1};
    c[ImGuiCol_Separator] = {1, 1, 1, 0.10f};
    c[ImGuiCol_ScrollbarBg] = {0, 0, 0, 0};
    c[ImGuiCol_ScrollbarGrab] = {1, 1, 1, 0.14f};
    c[ImGuiCol_ScrollbarGrabHovered] = {1, 1, 1, 0.22f};
    c[ImGuiCol_ScrollbarGrabActive] = {1, 1, 1, 0.30f};
    c[ImGuiCol_ModalWindowDimBg] = {0, 0, 0, 0.55f};
    // Has to stay last, as it multiplies the sizes already set: at a 20 pixel font the scale is
    // 1.25 and a rounding of 12 becomes 15. A second call on the same context would scale again
    // the sizes not set above.
    style.ScaleAllSizes(scale);
}

} // namespace wp
