/*
 * Turns the model's tables of sections and items into one Dear ImGui panel, laid out afresh on
 * each Draw. Open chooses the sections by bit mask; Draw puts the header and messages on top, then
 * walks the tables and passes each item to the function for its widget kind. That function reads
 * the current value from store_ and hands a change to Commit, which applies it and turns a
 * std::runtime_error into a message for the next Draw. A colour still being dragged waits in
 * colorDragged_ instead, until the picker is let go, the screen closes or a page is opened. Along
 * the way Remember refills rects_, which WidgetRect answers from.
 */
#include "desktop/screen/SettingsScreen.h"

#include "desktop/screen/SettingsScreenModel.h"
#include "scene/GradientCatalogue.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace wp {

namespace {

const ImVec4 kAccent(0.42f, 0.62f, 1.00f, 1.00f);
const ImVec4 kWarning(1.00f, 0.72f, 0.35f, 1.00f);
const ImVec4 kError(1.00f, 0.45f, 0.45f, 1.00f);
// Both the title shown and the popup's ImGui id, so OpenPopup and BeginPopupModal must be given
// this same string at the same id level.
constexpr const char* kResetPopup = "Reset settings?";

ImU32 Color32(const ImVec4& c) {
    return ImGui::ColorConvertFloat4ToU32(c);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A pill-shaped on/off switch; true when clicked.
bool ToggleSwitch(const char* id, bool on) {
    const float height = ImGui::GetFrameHeight();
    const float width = height * 1.85f;
    // Read before the button is submitted, because submitting it moves the cursor on and the
    // drawing below needs the corner where it started.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, {width, height});
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec4 off =
        ImGui::GetStyleColorVec4(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    ImVec4 track = on ? kAccent : off;
    if (on && hovered)
        track.w = 0.85f;
    draw->AddRectFilled(min, {min.x + width, min.y + height}, Color32(track), height * 0.5f);
    // The knob sits 3 pixels inside the track. With a frame height of 20 the track is 37 wide and
    // the radius 7; the knob's centre is 10 from the left edge when off and 27 when on.
    const float radius = height * 0.5f - 3.0f;
    const float knobX = on ? min.x + width - height * 0.5f : min.x + height * 0.5f;
    draw->AddCircleFilled({knobX, min.y + height * 0.5f}, radius,
                          Color32({0.96f, 0.97f, 1.0f, 1.0f}));
    return clicked;
}

// Catalogue entry index as a horizontal bar from its colour keys; the ends hold the first
// and last key's colour where an entry does not span the whole bar.
void DrawGradientBar(ImDrawList* draw, ImVec2 min, ImVec2 max, std::size_t index) {
    // Needs at least one key, since front and back are read unchecked. Key times are fractions of
    // the bar's width: on a bar 100 wide with keys at 0.2 and 0.8, the first 20 pixels are flat,
    // the next 60 blend and the last 20 are flat. A single key gives one plain colour.
    const std::span<const GradientCatalogue::Key> keys = GradientCatalogue::Keys(index);
    const float width = max.x - min.x;
    auto color = [](const GradientCatalogue::Key& k) { return IM_COL32(k.r, k.g, k.b, 255); };
    auto xAt = [&](float t) { return min.x + width * t; };
    draw->AddRectFilled(min, {xAt(keys.front().time), max.y}, color(keys.front()));
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const ImU32 left = color(keys[i - 1]);
        const ImU32 right = color(keys[i]);
        // The corner colours run clockwise from the top left, so left, right, right, left gives a
        // purely horizontal blend.
        draw->AddRectFilledMultiColor({xAt(keys[i - 1].time), min.y}, {xAt(keys[i].time), max.y},
                                      left, right, right, left);
    }
    draw->AddRectFilled({xAt(keys.back().time), min.y}, max, color(keys.back()));
}

void Tooltip(std::string_view text) {
    // Asks about the item submitted last, so a call must come straight after the widget it
    // explains. Drawing into the draw list in between does no harm, as that submits no item.
    if (!text.empty() && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 22.0f);
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

void WarningText(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kWarning);
    // The text can hold whatever the store contains, so it goes through "%s"; a percent sign in it
    // would otherwise be taken as a format.
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// Label on the left, widget on the right; false when the row is clipped away entirely.
bool BeginRow(const SettingsScreenItem& item, const SettingsScreenDevice& device) {
    // After true the caller is in the value column and must call EndTable; after false it must
    // not. The id "##row" is shared by all rows and is told apart only by the PushID in DrawItem.
    if (!ImGui::BeginTable("##row", 2, ImGuiTableFlags_SizingStretchProp))
        return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch, 0.44f);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.56f);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    const std::string_view label = SettingLabel(item, device);
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    ImGui::TextWrapped("%.*s", static_cast<int>(label.size()), label.data());
    Tooltip(SettingHelp(item, device));
    ImGui::TableNextColumn();
    return true;
}

// A label above a full-width grid.
void GridLabel(const SettingsScreenItem& item, const SettingsScreenDevice& device) {
    const std::string_view label = SettingLabel(item, device);
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    Tooltip(SettingHelp(item, device));
}

int GridColumns(float minCellWidth, int most) {
    // Fits as many cells as the width allows, within 1 and most: 400 pixels with cells of 96 give
    // 4 columns, and 1000 pixels with most at 6 give 6 rather than 10. The lower bound matters
    // because DrawGradient divides by the result.
    const float avail = ImGui::GetContentRegionAvail().x;
    return std::clamp(static_cast<int>(avail / minCellWidth), 1, most);
}

} // namespace

SettingsScreen::SettingsScreen(WallpaperHost& host, SettingsScreenDevice device)
    : store_(host), device_(device) {}

void SettingsScreen::Open(const SettingsScreenPage& page) {
    // Cleared before the dragged colour is committed, not after, so that if this last write fails
    // its message still shows on the page being opened.
    error_.clear();
    CommitDraggedColor();
    pageTitle_ = std::string(page.title);
    sections_ = page.sections;
    open_ = true;
    // Used up by the next Draw, which both focuses the panel and scrolls its body to the top.
    scrollToTop_ = true;
}

void SettingsScreen::Close() {
    CommitDraggedColor();
    open_ = false;
    colorPickerOpen_ = false;
    // With the rectangles gone, WidgetRect returns nullopt for a closed screen instead of the
    // places of the last frame.
    rects_.clear();
}

void SettingsScreen::CommitDraggedColor() {
    // A colour still held in the picker is the user's last choice; keep it.
    if (colorDragged_) {
        // The exchange empties colorDragged_ before the write, so the same colour cannot be
        // committed a second time, even if the write fails.
        const std::int32_t argb = *std::exchange(colorDragged_, std::nullopt);
        Commit({&setting::kBackgroundColor, argb});
    }
}

std::optional<SettingsScreen::Rect> SettingsScreen::WidgetRect(std::string_view id) const {
    // The map's std::less<> lets a string_view be looked up without building a std::string first.
    const auto it = rects_.find(id);
    if (it == rects_.end())
        return std::nullopt;
    return it->second;
}

// Takes the rectangle of the item submitted last, so it must directly follow its widget. After
// EndGroup that is the whole group, which is how a grid or a row of buttons gets a single
// rectangle.
void SettingsScreen::Remember(std::string_view id) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    rects_[std::string(id)] = {min.x, min.y, max.x - min.x, max.y - min.y};
}

void SettingsScreen::Commit(const SettingEdit& edit) {
    // Only std::runtime_error becomes a message; other exceptions pass through to the caller. A
    // later write that succeeds clears the message, whichever setting it was for.
    try {
        ApplySettingEdit(store_, edit);
        error_.clear();
    } catch (const std::runtime_error& e) {
        // The store keeps the value staged and saves it with the next write that succeeds.
        std::string_view name = edit.key->key;
        for (const SettingsScreenItem& item : SettingsScreenItems()) {
            // Keys are compared by address, not by name, so an edit must point at the same
            // SettingKey object as the item. Otherwise the message falls back to the raw key name.
            if (item.key == edit.key)
                name = SettingLabel(item, device_);
        }
        error_ = "Could not save " + Quoted(name) + ": " + e.what();
    }
}

void SettingsScreen::Draw() {
    if (!open_)
        return;
    // Emptied on each frame so that a widget no longer drawn, such as a closed picker, drops out
    // of WidgetRect.
    rects_.clear();

    const ImGuiIO& io = ImGui::GetIO();
    const float font = ImGui::GetFontSize();
    const ImVec2 display = io.DisplaySize;
    // The margins shrink with a small display and the width stops growing on a large one. At 1920
    // by 1080 with a font of 16 the margins are 24 and 32 and the panel is 608 by 1016; at 300 by
    // 200 they are 15 and 12 and it is 270 by 176.
    const float marginX = std::min(display.x * 0.05f, font * 1.5f);
    const float marginY = std::min(display.y * 0.06f, font * 2.0f);
    const ImVec2 size(std::min(display.x - 2.0f * marginX, font * 38.0f),
                      std::max(display.y - 2.0f * marginY, font * 6.0f));
    ImGui::SetNextWindowPos({display.x * 0.5f, display.y * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    if (scrollToTop_)
        ImGui::SetNextWindowFocus(); // just opened: Escape and the keyboard reach it at once
    // The panel itself does not scroll; only the child window below does, which keeps the title,
    // the Close button and the messages in view.
    constexpr ImGuiWindowFlags kPanel =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::Begin("##settings-screen", nullptr, kPanel)) {
        DrawHeader();
        if (!notice_.empty()) {
            WarningText(notice_);
            Remember("Notice");
        }
        if (!error_.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, kError);
            ImGui::TextWrapped("%s", error_.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::Separator();

        // A size of zero takes all the room left under the header. EndChild and End are called
        // whatever their Begin returned, as ImGui requires.
        ImGui::BeginChild("##settings-body", {0, 0}, false);
        if (std::exchange(scrollToTop_, false))
            ImGui::SetScrollY(0);
        const auto& sections = SettingsScreenSections();
        // A page of one section has its title on top already.
        const bool headers = std::count_if(sections.begin(), sections.end(), [this](auto& s) {
                                 // Each section is a bit in sections_, so a page can show several;
                                 // this counts how many of the known ones it has.
                                 return (sections_ & s.section) != 0;
                             }) > 1;
        for (const SettingsScreenSectionInfo& section : sections) {
            if ((sections_ & section.section) == 0)
                continue;
            ImGui::Dummy({0, font * 0.35f});
            if (headers) {
                ImGui::PushStyleColor(ImGuiCol_Text, kAccent);
                ImGui::TextUnformatted(section.title.data(),
                                       section.title.data() + section.title.size());
                ImGui::PopStyleColor();
                ImGui::Separator();
            }
            // The order on screen comes from the two tables: sections in their own order, then the
            // items of each in the order of the item table.
            for (const SettingsScreenItem& item : SettingsScreenItems()) {
                if (item.section == section.section)
                    DrawItem(item);
            }
            if (section.section == kSectionReset)
                DrawReset();
        }
        ImGui::Dummy({0, font * 0.5f});
        ImGui::EndChild();

        // Escape is left alone while a drop-down or the reset question is open, or while text is
        // being typed. The focus test asks about the current window, so it has to stand before
        // End; the final false ignores key repeat.
        const bool popupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
        if (!popupOpen && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
            !io.WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            closeRequested_ = true;
    }
    ImGui::End();
    // Closing waits until the window has ended. Done at the click, the widgets drawn afterwards
    // would fill rects_ again and WidgetRect would report a screen that is closed.
    if (std::exchange(closeRequested_, false))
        Close();
}

void SettingsScreen::DrawHeader() {
    const char* title = pageTitle_.empty() ? "Settings" : pageTitle_.c_str();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(title);
    // The button's own width, its text plus the padding on both sides, is needed beforehand to set
    // it flush with the right edge.
    const float closeWidth = ImGui::CalcTextSize("Close").x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - closeWidth);
    if (ImGui::Button("Close"))
        closeRequested_ = true;
    Remember("Close");
}

void SettingsScreen::DrawItem(const SettingsScreenItem& item) {
    // The key on the id stack lets all settings use the same inner ids, such as "##row" and
    // "##swatch", without clashing.
    ImGui::PushID(item.key->key.data(), item.key->key.data() + item.key->key.size());
    switch (item.widget) {
    case SettingWidget::Switch:
        DrawSwitch(item);
        break;
    case SettingWidget::Choice:
    case SettingWidget::Steps:
    case SettingWidget::Interval:
        DrawChoice(item);
        break;
    case SettingWidget::Gradient:
        DrawGradient(item);
        break;
    case SettingWidget::Color:
        DrawColor(item);
        break;
    case SettingWidget::Candidates:
    case SettingWidget::GradientCandidates:
        DrawCandidates(item);
        break;
    }
    ImGui::PopID();
}

void SettingsScreen::DrawSwitch(const SettingsScreenItem& item) {
    if (!BeginRow(item, device_))
        return;
    // The switch holds no state of its own: a click writes the opposite of the value read here.
    const bool on = store_.ReadBool(*item.key);
    const bool clicked = ToggleSwitch("##switch", on);
    Remember(item.key->key);
    ImGui::EndTable();
    if (clicked)
        Commit({item.key, !on});
}

void SettingsScreen::DrawChoice(const SettingsScreenItem& item) {
    if (!BeginRow(item, device_))
        return;
    // There are three cases to keep apart: no whole number (value empty), a number no option has
    // (value set, current null) and a known option. current points into item.options, so the loops
    // below find the selected option by address.
    const std::optional<std::int32_t> value = store_.ReadDecimal(*item.key);
    const SettingOption* current = value ? FindSettingOption(item.options, *value) : nullptr;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float gap = style.ItemInnerSpacing.x * 0.5f;
    const float pad = style.FramePadding.x * 0.25f; // narrow buttons need the room
    const auto count = static_cast<float>(item.options.size());
    // Shares the row equally after taking off the gaps. With 300 pixels, five options and a gap of
    // 2, each button gets 58.4; with a pad of 1, labels up to 54.4 wide stay as buttons and a
    // wider one folds the row into a drop-down.
    const float buttonWidth = (ImGui::GetContentRegionAvail().x - gap * (count - 1.0f)) / count;
    float widest = 0;
    for (const SettingOption& option : item.options) {
        const std::string label(option.label);
        widest = std::max(widest, ImGui::CalcTextSize(label.c_str()).x);
    }
    // Steps read best as a row of buttons; where the row is too narrow for their labels
    // they fold into a drop-down like the other choices.
    const bool buttons =
        item.widget == SettingWidget::Steps && buttonWidth >= widest + 2.0f * pad + 2.0f;

    std::optional<std::int32_t> picked;
    if (buttons) {
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {pad, style.FramePadding.y});
        ImGui::BeginGroup();
        for (const SettingOption& option : item.options) {
            const bool selected = current == &option;
            if (&option != item.options.data())
                ImGui::SameLine(0, gap);
            ImGui::PushStyleColor(
                ImGuiCol_Button,
                ImGui::GetStyleColorVec4(selected ? ImGuiCol_HeaderActive : ImGuiCol_Button));
            const std::string label(option.label);
            // Clicking the option already selected writes nothing.
            if (ImGui::Button(label.c_str(), {buttonWidth, 0}) && !selected)
                picked = option.value;
            ImGui::PopStyleColor();
        }
        ImGui::EndGroup();
        ImGui::PopStyleVar();
        Remember(item.key->key);
    } else {
        // A number outside the list is still shown, not hidden: an Interval is formatted as a time
        // span, and another kind reads "Other (7)" for a stored 7.
        std::string preview;
        if (current != nullptr)
            preview = std::string(current->label);
        else if (value && item.widget == SettingWidget::Interval)
            preview = FormatInterval(*value);
        else if (value)
            preview = "Other (" + std::to_string(*value) + ")";
        else
            preview = "Not a number";
        // A tiny negative width means up to the right edge of the column. Position and width are
        // taken before BeginCombo, which moves the cursor and uses the width up.
        ImGui::SetNextItemWidth(-FLT_MIN);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::CalcItemWidth();
        if (ImGui::BeginCombo("##choice", preview.c_str(), ImGuiComboFlags_HeightLarge)) {
            for (const SettingOption& option : item.options) {
                const bool selected = current == &option;
                const std::string label(option.label);
                if (ImGui::Selectable(label.c_str(), selected) && !selected)
                    picked = option.value;
                Remember(std::string(item.key->key) + "." + label); // the open list's entries
                if (selected)
                    ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        // The open list is a window of its own, so the combo's box is measured by hand.
        rects_[std::string(item.key->key)] = {at.x, at.y, width, ImGui::GetFrameHeight()};
    }

    if (!value) {
        WarningText("Stored text " + Quoted(store_.ReadText(*item.key)) +
                    " is no whole number; pick a value.");
    } else if (current == nullptr && item.widget == SettingWidget::Steps) {
        // A row of buttons has no preview text, so without this line an unlisted step would just
        // leave all of them unselected.
        WarningText("Stored step " + std::to_string(*value) + " is none of these; pick one.");
    }
    ImGui::EndTable();
    if (picked)
        Commit({item.key, *picked});
}

void SettingsScreen::DrawGradient(const SettingsScreenItem& item) {
    GridLabel(item, device_);
    const std::optional<std::int32_t> value = store_.ReadDecimal(*item.key);
    const float font = ImGui::GetFontSize();
    const float gap = font * 0.4f;
    const int columns = GridColumns(font * 6.0f, 6);
    const float avail = ImGui::GetContentRegionAvail().x;
    // The columns were counted without the gaps, so a bar can end up slightly under the minimum:
    // 400 pixels with a font of 16 make 4 columns, and (400 - 19.2) / 4 gives bars 95.2 wide
    // instead of 96.
    const ImVec2 bar((avail - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns),
                     font * 1.3f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    std::optional<std::int32_t> picked;

    ImGui::BeginGroup();
    // SameLine spaces by this style value, so it must equal the gap used in the bar width or the
    // rows would not fill the width exactly.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {gap, gap});
    for (std::size_t i = 0; i < GradientCatalogue::kEntryCount; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // The first bar of each row starts a new line; with 4 columns those are entries 0, 4, 8
        // and so on.
        if (i % static_cast<std::size_t>(columns) != 0)
            ImGui::SameLine();
        ImGui::PushID(index);
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + bar.x, min.y + bar.y);
        const bool selected = value && *value == index;
        // The invisible button supplies the click and hover, and the bar is painted over its
        // place. It remains the last item, so the hover test and the tooltip below refer to it.
        if (ImGui::InvisibleButton("##swatch", bar) && !selected)
            picked = index;
        DrawGradientBar(draw, min, max, i);
        if (selected) {
            draw->AddRect({min.x - 2, min.y - 2}, {max.x + 2, max.y + 2}, Color32(kAccent), 3.0f, 0,
                          2.5f);
        } else if (ImGui::IsItemHovered()) {
            draw->AddRect(min, max, IM_COL32(255, 255, 255, 150), 2.0f, 0, 1.5f);
        }
        Tooltip(GradientLabel(index));
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    Remember(item.key->key);
    // The range is checked before the value is used as an index for the label; a negative number,
    // one past the end or text that is no number gets the warning instead.
    if (value && *value >= 0 && *value < static_cast<std::int32_t>(GradientCatalogue::kEntryCount))
        ImGui::TextDisabled("%s", GradientLabel(*value).c_str());
    else
        WarningText("Stored gradient " + Quoted(store_.ReadText(*item.key)) +
                    " is none of these; pick one.");
    if (picked)
        Commit({item.key, *picked});
}

void SettingsScreen::DrawColor(const SettingsScreenItem& item) {
    if (!BeginRow(item, device_))
        return;
    const std::int32_t stored = store_.ReadColor(*item.key);
    float rgb[3];
    // A colour being dragged takes precedence over the stored one, so the swatch and the hex text
    // follow the picker before anything is written.
    ColorToRgb(colorDragged_.value_or(stored), rgb);

    const float height = ImGui::GetFrameHeight();
    if (ImGui::ColorButton("##swatch", {rgb[0], rgb[1], rgb[2], 1.0f},
                           ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip,
                           {height * 2.6f, height}))
        colorPickerOpen_ = !colorPickerOpen_;
    Remember(item.key->key);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // The mask drops the alpha byte, so the default 0xFF000022 reads #000022.
    ImGui::Text("#%06X", static_cast<unsigned>(RgbToColor(rgb)) & 0xFFFFFFu);

    if (colorPickerOpen_) {
        ImGui::SetNextItemWidth(
            std::min(ImGui::GetContentRegionAvail().x, ImGui::GetFontSize() * 13.0f));
        constexpr ImGuiColorEditFlags kPicker =
            ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview |
            ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_PickerHueBar;
        // Changes only collect in colorDragged_ here; a newer one replaces the one before it.
        if (ImGui::ColorPicker3("##picker", rgb, kPicker))
            colorDragged_ = RgbToColor(rgb);
        Remember(std::string(item.key->key) + ".Picker");
        // One edit per change: the colour is written when the picker is let go, not on
        // every step of the drag.
        if (colorDragged_ && !ImGui::IsItemActive()) {
            const std::int32_t argb = *std::exchange(colorDragged_, std::nullopt);
            // A drag that ends on the colour it started from causes no write.
            if (argb != stored)
                Commit({item.key, argb});
        }
    }
    ImGui::EndTable();
}

void SettingsScreen::DrawCandidates(const SettingsScreenItem& item) {
    GridLabel(item, device_);
    const bool gradients = item.widget == SettingWidget::GradientCandidates;
    // Text that is no list leaves entries empty, so all boxes show unticked and the first tick
    // builds a new list in its place.
    const std::optional<std::vector<std::int32_t>> stored = store_.ReadList(*item.key);
    const std::vector<std::int32_t> entries = stored.value_or(std::vector<std::int32_t>{});

    // The values this grid offers, each with its label.
    std::vector<SettingOption> options(item.options.begin(), item.options.end());
    if (gradients) {
        // Gradients get no label text here, because their cells show the bar and a tooltip
        // instead.
        for (std::size_t i = 0; i < GradientCatalogue::kEntryCount; ++i)
            options.push_back({static_cast<std::int32_t>(i), {}});
    }
    auto ticked = [&entries](std::int32_t v) {
        return std::find(entries.begin(), entries.end(), v) != entries.end();
    };

    const float font = ImGui::GetFontSize();
    const int columns = gradients ? GridColumns(font * 6.5f, 5) : GridColumns(font * 9.0f, 4);
    // Holds the list to write, if there was a click. entries itself stays unchanged through the
    // frame, so all cells are drawn from the same state.
    std::optional<std::vector<std::int32_t>> next;
    ImGui::BeginGroup();
    if (ImGui::BeginTable("##grid", columns, ImGuiTableFlags_SizingStretchSame)) {
        for (const SettingOption& option : options) {
            ImGui::TableNextColumn();
            // Ids come from the option values, so two options of one grid must not share a value.
            ImGui::PushID(option.value);
            const bool on = ticked(option.value);
            // The last ticked entry cannot be taken away: the wallpaper would have nothing
            // to pick from.
            const bool last = on && !ToggleCandidate(entries, option.value, false);
            // last comes from a trial removal that gives no list when nothing would remain: with
            // only 5 ticked, the box of 5 is disabled. The disabling covers just the checkbox, so
            // the bar further down has to test last for itself.
            ImGui::BeginDisabled(last);
            bool box = on;
            const std::string label = gradients ? "##tick" : std::string(option.label);
            if (ImGui::Checkbox(label.c_str(), &box))
                next = ToggleCandidate(entries, option.value, box);
            ImGui::EndDisabled();
            // A disabled item does not normally count as hovered; the flag is needed for the
            // explanation to appear at all.
            if (last && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("At least one stays ticked.");
            if (gradients) {
                ImGui::SameLine();
                const ImVec2 min = ImGui::GetCursorScreenPos();
                const float height = ImGui::GetFrameHeight();
                // The bar takes the rest of the cell but never less than one font size, as an
                // invisible button must not have zero width. It is 0.7 of the row height and
                // centred: at a height of 20 there are 3 pixels above, 14 of bar and 3 below.
                const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, font), height * 0.7f);
                const ImVec2 barMin(min.x, min.y + height * 0.15f);
                // Clicks count over the full row height, not just on the painted bar, and toggle
                // the entry as its checkbox does.
                if (ImGui::InvisibleButton("##bar", {size.x, height}) && !last)
                    next = ToggleCandidate(entries, option.value, !on);
                DrawGradientBar(ImGui::GetWindowDrawList(), barMin,
                                {barMin.x + size.x, barMin.y + size.y},
                                static_cast<std::size_t>(option.value));
                Tooltip(GradientLabel(option.value));
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndGroup();
    Remember(item.key->key);

    // Starts from the stored entries and appends the options that are missing, so entries no
    // option shows are kept. With 3 and 99 stored and options 0 to 3, the result is 3, 99, 0, 1,
    // 2. Equal sizes mean nothing is missing, and the button is left out.
    std::vector<std::int32_t> all = entries;
    for (const SettingOption& option : options) {
        if (!ticked(option.value))
            all.push_back(option.value);
    }
    if (all.size() != entries.size()) {
        if (ImGui::SmallButton("Tick all"))
            next = all;
    }
    if (!stored) {
        WarningText("Stored list " + Quoted(store_.ReadText(*item.key)) +
                    " is not a list of whole numbers; tick the entries to keep.");
    } else {
        std::string unknown;
        for (const std::int32_t v : entries) {
            const bool known = std::any_of(options.begin(), options.end(),
                                           [v](const SettingOption& o) { return o.value == v; });
            if (!known)
                unknown += (unknown.empty() ? "" : ", ") + std::to_string(v);
        }
        if (!unknown.empty())
            WarningText("Also holds entries no option shows: " + unknown + ".");
    }
    if (next)
        Commit({item.key, *next});
}

void SettingsScreen::DrawReset() {
    ImGui::TextWrapped("Every setting goes back to the way it was when first installed.");
    if (ImGui::Button("Reset all settings..."))
        ImGui::OpenPopup(kResetPopup);
    Remember("Reset");

    // The question is centred on the whole display, not on the scrolled body its button sits in.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos({display.x * 0.5f, display.y * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
    constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    // True only while the question is open, and EndPopup may be called only then.
    if (ImGui::BeginPopupModal(kResetPopup, nullptr, kModal)) {
        ImGui::TextUnformatted("Every setting goes back to its default.");
        ImGui::TextUnformatted("This cannot be undone.");
        ImGui::Dummy({0, ImGui::GetFontSize() * 0.3f});
        const float width = ImGui::GetFontSize() * 6.0f;
        ImGui::PushStyleColor(ImGuiCol_Button, {0.75f, 0.26f, 0.26f, 0.55f});
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, {0.85f, 0.30f, 0.30f, 0.75f});
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, {0.95f, 0.35f, 0.35f, 0.90f});
        if (ImGui::Button("Reset", {width, 0})) {
            store_.Reset();
            ImGui::CloseCurrentPopup();
        }
        // Undoes the three red button colours before Cancel is drawn, so only the destructive
        // choice stands out; the count must match the pushes above.
        ImGui::PopStyleColor(3);
        Remember("Reset.Confirm");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", {width, 0}))
            ImGui::CloseCurrentPopup();
        Remember("Reset.Cancel");
        ImGui::EndPopup();
    }
}

} // namespace wp
