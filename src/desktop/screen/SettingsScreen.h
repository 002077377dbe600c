// The settings screen: a Dear ImGui panel over the wallpaper that shows the settings of one
// page and writes each change to the host preference store, one key at a time, as a
// phone's settings screen does. Needs a current ImGui context; draws no GL itself.
#pragma once

#include "desktop/screen/SettingsScreenModel.h"
#include "desktop/screen/SettingsScreenPages.h"
#include "desktop/screen/SettingsScreenStore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace wp {

class WallpaperHost;

class SettingsScreen {
public:
    // device says what the tilt settings follow, and so how they are worded.
    SettingsScreen(WallpaperHost& host, SettingsScreenDevice device);

    // Shows page (a copy is kept), from its top; opening while open switches page.
    void Open(const SettingsScreenPage& page);
    void Close();
    bool isOpen() const { return open_; }

    // A message shown on top of every page until replaced (empty: none), e.g. that the
    // preference file could not be read at start-up. Its widget id is "Notice".
    void SetNotice(std::string text) { notice_ = std::move(text); }

    // Between ImGui NewFrame and Render. Reads every value fresh from the store, so edits
    // made elsewhere show at once, and writes the store on each change.
    void Draw();

    // Where the last Draw put a widget, in display pixels: a setting by its key, and
    // "Close", "Notice", "Reset", "Reset.Confirm", "Reset.Cancel", "BackgroundColor_key.Picker"
    // (the open colour picker). nullopt when the last Draw showed no such widget.
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Rect> WidgetRect(std::string_view id) const;

private:
    void DrawHeader();
    void DrawItem(const SettingsScreenItem& item);
    void DrawSwitch(const SettingsScreenItem& item);
    void DrawChoice(const SettingsScreenItem& item); // Choice, Steps and Interval
    void DrawGradient(const SettingsScreenItem& item);
    void DrawColor(const SettingsScreenItem& item);
    void DrawCandidates(const SettingsScreenItem& item);
    void DrawReset();
    // Writes one edit; a store that cannot write leaves its message on the panel.
    void Commit(const SettingEdit& edit);
    void CommitDraggedColor();
    void Remember(std::string_view id);

    SettingsScreenStore store_;
    SettingsScreenDevice device_;
    bool open_ = false;
    std::string pageTitle_;
    std::uint32_t sections_ = 0;
    bool scrollToTop_ = false;
    bool closeRequested_ = false; // by the Close button or Escape, done after the frame
    bool colorPickerOpen_ = false;
    std::optional<std::int32_t> colorDragged_; // picked while the picker is held
    std::string error_;                        // the last write that failed, shown on top
    std::string notice_;
    std::map<std::string, Rect, std::less<>> rects_;
};

} // namespace wp
