/*
 * Tests the settings screen at two levels. The model tests check the item table and its pure
 * helpers against the key table in setting::kAll, with no engine or ImGui. The fixture tests drive
 * a real SettingsScreen over a memory store: they set the mouse state, draw a frame, and find
 * widgets by the rectangle the screen reports for an id. A write is judged twice, by what the
 * store holds and by the key names the host's notification recorded in `changed`. Posted work has
 * to be dispatched before those records are read, which Frame does after each draw.
 */
#include "desktop/screen/SettingsScreen.h"

#include "desktop/screen/SettingsScreenModel.h"
#include "desktop/screen/SettingsScreenStore.h"
#include "platform/engine/Engine.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wp {
namespace {

// What a page must show, by section.
std::set<std::string> KeysOfSections(std::uint32_t sections) {
    std::set<std::string> keys;
    for (const SettingsScreenItem& item : SettingsScreenItems()) {
        // Sections are bits, so one mask selects the items of several sections. The result is a
        // set, so a key listed twice would not show here; the default page test counts repeats.
        if ((sections & item.section) != 0)
            keys.emplace(item.key->key);
    }
    return keys;
}

TEST(SettingsScreenModelTest, DefaultPageHasOneFittingWidgetForEveryKey) {
    const SettingsScreenPage* page = FindSettingsScreenPage("");
    ASSERT_NE(page, nullptr);
    // Counts rather than a set, so a key placed twice on the page reads as 2 and fails.
    std::map<std::string, int> seen;
    for (const SettingsScreenItem* item : SettingsScreenItemsOn(*page)) {
        SCOPED_TRACE(std::string(item->key->key));
        ++seen[std::string(item->key->key)];
        // A widget that writes another kind than its key's would be read back as the
        // key's default by the wallpaper.
        SettingKind kind = SettingKind::DecimalText;
        // Choice, Steps, Interval and Gradient widgets fall to the default because they edit
        // numbers kept as decimal text. A new widget that stores another kind needs its own case
        // here.
        switch (item->widget) {
        case SettingWidget::Switch:
            kind = SettingKind::Bool;
            break;
        case SettingWidget::Color:
            kind = SettingKind::IntegerColor;
            break;
        case SettingWidget::Candidates:
        case SettingWidget::GradientCandidates:
            kind = SettingKind::CommaList;
            break;
        default:
            break;
        }
        EXPECT_EQ(item->key->kind, kind);
        // Compared in both directions: a list widget without options fails, and so does a switch,
        // colour or gradient widget that carries some.
        const bool needsOptions =
            item->widget == SettingWidget::Choice || item->widget == SettingWidget::Steps ||
            item->widget == SettingWidget::Interval || item->widget == SettingWidget::Candidates;
        EXPECT_EQ(!item->options.empty(), needsOptions);
    }
    // Every key once, but the camera-move option: stored, loaded and reset with the others,
    // read by nothing, so a switch for it would do nothing.
    for (const SettingKey& key : setting::kAll) {
        const int expected = key.key == setting::kCameraMove.key ? 0 : 1;
        // Indexing adds a zero entry for a key no item showed. That is how the camera-move key
        // reads as 0, and why it still counts in the size check below.
        EXPECT_EQ(seen[std::string(key.key)], expected) << key.key;
    }
    // By now the map holds each key of the table, so a larger size means that an item names a key
    // outside it.
    EXPECT_EQ(seen.size(), setting::kAll.size());
    for (const SettingsScreenPage& other : SettingsScreenPages()) {
        for (const SettingsScreenItem* item : SettingsScreenItemsOn(other))
            EXPECT_NE(item->key, &setting::kCameraMove) << other.name;
    }
}

// The item is the same on each device; SettingLabel and SettingHelp choose the wording from the
// device they are given. A key whose text depends on the sensor therefore appears twice in the
// cases, once with it and once without.
TEST(SettingsScreenModelTest, TiltSettingsNameThePointerWhereNoSensorTiltsTheView) {
    struct Case {
        const SettingKey* key;
        bool tiltSensor;
        std::string_view label;
        bool helpNamesThePointer;
    };
    const Case cases[] = {
        {&setting::kCameraGyroMove, true, "Follow device tilt", false},
        {&setting::kCameraGyroMove, false, "Follow the pointer", true},
        {&setting::kGyroPower, true, "Tilt strength", false},
        {&setting::kGyroPower, false, "Pointer strength", true},
        // The sway is the wallpaper's own, whatever moves the view besides.
        {&setting::kCameraGyroMoveAuto, false, "Sway on its own", false},
        {&setting::kCameraPower, false, "Sway strength", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key->key) + (c.tiltSensor ? " with a sensor" : " without"));
        const auto items = SettingsScreenItems();
        const auto item =
            std::find_if(items.begin(), items.end(),
                         [&c](const SettingsScreenItem& i) { return i.key == c.key; });
        ASSERT_NE(item, items.end());
        const SettingsScreenDevice device{.tiltSensor = c.tiltSensor};
        EXPECT_EQ(SettingLabel(*item, device), c.label);
        const std::string_view help = SettingHelp(*item, device);
        EXPECT_FALSE(help.empty());
        // Checked both ways, so help that mentions the pointer on a device with a tilt sensor
        // fails too. The match is case-sensitive: "Pointer" at the start of a sentence would not
        // count.
        EXPECT_EQ(help.find("pointer") != std::string_view::npos, c.helpNamesThePointer) << help;
    }
}

TEST(SettingsScreenModelTest, EveryGradientHasADistinctNameShownWithItsNumber) {
    std::set<std::string> names;
    for (std::int32_t i = 0; i < 41; ++i) {
        const std::string label = GradientLabel(i);
        SCOPED_TRACE(label);
        const std::string suffix = " (" + std::to_string(i) + ")";
        // Must stop the test here, since a label shorter than its suffix would make the unsigned
        // subtraction below wrap. Being strictly longer also demands at least one character of
        // name.
        ASSERT_GT(label.size(), suffix.size());
        EXPECT_EQ(label.substr(label.size() - suffix.size()), suffix);
        const std::string name = label.substr(0, label.size() - suffix.size());
        EXPECT_EQ(name.find("Gradient"), std::string::npos) << "a name, not a number";
        EXPECT_TRUE(names.insert(name).second) << "named twice";
    }
}

TEST(SettingsScreenModelTest, CandidateListsOfferEveryDefaultEntry) {
    // A default candidate the grid cannot show could never be unticked.
    for (const SettingsScreenItem& item : SettingsScreenItems()) {
        if (item.key->kind != SettingKind::CommaList)
            continue;
        SCOPED_TRACE(std::string(item.key->key));
        const auto defaults = SettingsScreenStore::ParseList(item.key->defaultText);
        ASSERT_TRUE(defaults);
        for (const std::int32_t v : *defaults) {
            // Gradient lists carry no options, so a gradient counts as offered when its number is
            // 0 to 40. Other lists must have the value among their options.
            const bool offered = item.widget == SettingWidget::GradientCandidates
                                     ? v >= 0 && v < 41
                                     : FindSettingOption(item.options, v) != nullptr;
            EXPECT_TRUE(offered) << v;
        }
    }
}

TEST(SettingsScreenModelTest, EveryOptionLiesInItsKeysRangeAndIndexedOnesCoverIt) {
    // The screen and `wallpaper prefs set` take the same values from the one key table.
    for (const SettingsScreenItem& item : SettingsScreenItems()) {
        SCOPED_TRACE(std::string(item.key->key));
        for (const SettingOption& option : item.options)
            EXPECT_TRUE(item.key->range.Contains(option.value)) << option.value;
        const bool indexed = item.widget == SettingWidget::Choice ||
                             item.widget == SettingWidget::Steps ||
                             item.widget == SettingWidget::Candidates;
        // The frame-rate choices offer common rates, not every rate of the range.
        const bool frameRate =
            item.key->key == setting::kFps.key || item.key->key == setting::kDesktopBatteryFps.key;
        // For a range of 0 to 2 the options must start at 0, end at 2 and number three, so both
        // the order and the count matter. Interval widgets offer chosen durations and are left
        // out.
        if (indexed && !frameRate) {
            EXPECT_EQ(item.options.front().value, item.key->range.min);
            EXPECT_EQ(item.options.back().value, item.key->range.max);
            EXPECT_EQ(item.options.size(),
                      static_cast<std::size_t>(item.key->range.max - item.key->range.min + 1));
        }
        // Ties the literal 41 used by the gradient tests to the key table: numbers 0 to 40.
        if (item.widget == SettingWidget::Gradient ||
            item.widget == SettingWidget::GradientCandidates) {
            EXPECT_EQ(item.key->range.min, 0);
            EXPECT_EQ(item.key->range.max, 40);
        }
    }
}

// ToggleCandidate returns the new list, or nullopt when there is nothing to write. Order is kept:
// taking 1 out of 3,1,2 gives 3,2, and a value switched on goes to the end.
TEST(SettingsScreenModelTest, ToggleCandidateKeepsOthersAndAtLeastOne) {
    struct Case {
        std::vector<std::int32_t> list;
        std::int32_t value;
        bool on;
        std::optional<std::vector<std::int32_t>> expected;
    };
    const Case cases[] = {
        {{0, 1, 2}, 5, true, std::vector<std::int32_t>{0, 1, 2, 5}},
        {{3, 1, 2}, 1, false, std::vector<std::int32_t>{3, 2}},
        {{7, 1, 7}, 7, false, std::vector<std::int32_t>{1}}, // every repeat goes
        {{99, 4}, 4, false, std::vector<std::int32_t>{99}},  // unknown entries stay
        {{4}, 4, false, std::nullopt},                       // never empty
        {{4, 4}, 4, false, std::nullopt},
        {{0, 1}, 1, true, std::nullopt}, // already on: no edit
        {{0, 1}, 2, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SettingsScreenStore::FormatList(c.list) + " " + std::to_string(c.value));
        EXPECT_EQ(ToggleCandidate(c.list, c.value, c.on), c.expected);
    }
}

// Units that come to zero are left out: 3601 seconds is one hour, no minutes and one second, so it
// reads "1 hour 1 second". Zero and negative values share one text.
TEST(SettingsScreenModelTest, IntervalsReadInHoursMinutesAndSeconds) {
    struct Case {
        std::int32_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {86400, "24 hours"},         {3600, "1 hour"},
        {5400, "1 hour 30 minutes"}, {60, "1 minute"},
        {90, "1 minute 30 seconds"}, {45, "45 seconds"},
        {3601, "1 hour 1 second"},   {0, "every frame"},
        {-5, "every frame"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatInterval(c.seconds), c.text) << c.seconds;
    // The begin and end iterators come from separate calls, so SettingsScreenItems must hand out
    // the same storage each time. The reference taken here points into that storage.
    const SettingsScreenItem& timer =
        *std::find_if(SettingsScreenItems().begin(), SettingsScreenItems().end(),
                      [](const SettingsScreenItem& i) { return i.key == &setting::kRandomTimer; });
    for (const SettingOption& option : timer.options)
        EXPECT_EQ(option.label, FormatInterval(option.value));
    EXPECT_NE(FindSettingOption(timer.options, 86400), nullptr); // the load default
}

TEST(SettingsScreenModelTest, ColoursSurviveThePickerAndComeBackOpaque) {
    for (std::uint32_t b = 0; b < 256; ++b) {
        // Runs each byte value through red, green and blue, with green opposed to the others so
        // that swapped channels show. For b = 1 the input is 0x4001FE01 and the result must be
        // 0xFF01FE01: the colour is kept, the alpha replaced.
        const auto argb = static_cast<std::int32_t>(0x40000000u | b << 16 | (255 - b) << 8 | b);
        float rgb[3];
        ColorToRgb(argb, rgb);
        EXPECT_EQ(static_cast<std::uint32_t>(RgbToColor(rgb)),
                  0xFF000000u | b << 16 | (255 - b) << 8 | b);
    }
    const float outside[3] = {-0.5f, 2.0f, 0.5f};
    // Out-of-range channels are clamped, -0.5 to 0x00 and 2.0 to 0xFF. Half gives 127.5, which
    // must come out as 0x7F and not be rounded up to 0x80.
    EXPECT_EQ(static_cast<std::uint32_t>(RgbToColor(outside)), 0xFF00FF7Fu);
}

// A host with a memory store, and a headless ImGui context: no renderer, draw data dropped.
class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.host().SetPreferences(store);
        engine.host().onPreferenceChanged.Add(
            this, "record", [this](const std::string& k) { changed.push_back(k); });
        engine.host().onCustomEventReceived.Add(
            this, "record",
            [this](const std::string& n, const std::string&) { custom.push_back(n); });
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Keeps ImGui from loading or saving window state in a file, so one run cannot affect the
        // next.
        io.IniFilename = nullptr;
        io.DisplaySize = {900, 4000}; // tall enough that every section is on screen
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels builds the font atlas, a job normally left to the render backend.
        // NewFrame needs it built; the pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    // The handlers capture this fixture, and `changed` and `custom` are destroyed before `engine`.
    // Removing them here keeps a late notification from reaching dead vectors; `this` is the owner
    // they were added under.
    void TearDown() override {
        ImGui::DestroyContext(context);
        engine.host().onPreferenceChanged.RemoveAll(this);
        engine.host().onCustomEventReceived.RemoveAll(this);
    }

    // Dispatches after drawing, so a change made by a widget in this frame has reached the
    // recorders when Frame returns.
    void Frame() {
        ImGui::NewFrame();
        screen.Draw();
        ImGui::Render();
        engine.host().DispatchPosted(engine);
    }
    // Each mouse state gets a frame of its own, because ImGui recognises presses and releases by
    // comparing one frame with the next.
    void MouseAt(float x, float y, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {x, y};
        io.MouseDown[0] = down;
        Frame();
    }
    // Hover, press and release take three frames at the centre of the widget. The rectangle is
    // read once at the start, so the widget must already have been drawn. A failed ASSERT leaves
    // this helper but not the calling test.
    void Click(const std::string& id) {
        const auto r = screen.WidgetRect(id);
        ASSERT_TRUE(r) << id;
        const float x = r->x + r->width * 0.5f, y = r->y + r->height * 0.5f;
        MouseAt(x, y, false);
        MouseAt(x, y, true);
        MouseAt(x, y, false);
    }
    void OpenDefault() {
        screen.Open(*FindSettingsScreenPage(""));
        Frame();
        Frame(); // tables and the layout settle
    }

    // Must stay declared before `screen`, which is built from engine.host() and, as members die in
    // reverse order, is also destroyed first.
    Engine engine;
    std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
    // Built with the fixture, before SetUp installs the store and creates the ImGui context, so
    // construction must depend on neither.
    SettingsScreen screen{engine.host(), {.tiltSensor = true}};
    ImGuiContext* context = nullptr;
    std::vector<std::string> changed;
    std::vector<std::string> custom;
};

TEST_F(SettingsScreenTest, EveryPageDrawsExactlyItsSettings) {
    for (const SettingsScreenPage& page : SettingsScreenPages()) {
        SCOPED_TRACE(std::string(page.name));
        screen.Open(page);
        Frame();
        const std::set<std::string> expected = KeysOfSections(page.sections);
        for (const SettingKey& key : setting::kAll) {
            EXPECT_EQ(screen.WidgetRect(key.key).has_value(),
                      expected.count(std::string(key.key)) == 1)
                << key.key;
        }
        EXPECT_FALSE(screen.WidgetRect(setting::kCameraMove.key));
        EXPECT_EQ(screen.WidgetRect("Reset").has_value(), (page.sections & kSectionReset) != 0);
        EXPECT_TRUE(screen.WidgetRect("Close"));
    }
    // Spelled out by hand, because the loop above takes its expectation from the item table and
    // would follow a wrong section there.
    EXPECT_EQ(KeysOfSections(FindSettingsScreenPage("Colors")->sections),
              (std::set<std::string>{"ColorGradient_key", "BackgroundColor_key"}));

    screen.Close();
    Frame();
    EXPECT_FALSE(screen.isOpen());
    EXPECT_FALSE(screen.WidgetRect("Close"));
}

TEST_F(SettingsScreenTest, ANoticeShowsOnEveryPageUntilCleared) {
    // Set once before the loop, so the notice has to survive each change of page.
    screen.SetNotice("The settings file could not be read: it is a FIFO");
    for (const SettingsScreenPage& page : SettingsScreenPages()) {
        SCOPED_TRACE(std::string(page.name));
        screen.Open(page);
        Frame();
        const auto notice = screen.WidgetRect("Notice");
        ASSERT_TRUE(notice);
        // y grows downwards: the notice must start less than 100 pixels below the top of the Close
        // button, near the head of the page rather than after its settings.
        EXPECT_LT(notice->y, screen.WidgetRect("Close")->y + 100);
    }
    screen.SetNotice("");
    Frame();
    EXPECT_FALSE(screen.WidgetRect("Notice"));
}

TEST_F(SettingsScreenTest, DrawingOddStoredValuesWritesNothing) {
    // Values a hand-edited file may hold; the screen shows them and warns, but only a
    // user's change may write.
    store->StartEditing();
    store->SetString("FPS_key", "fast");
    store->SetString("BehaviorType_key", "20");
    store->SetString("ColorGradient_key", "57");
    store->SetString("SimulationSpeed_key", "-1");
    store->SetString("RandomBehaviorList_key", "1,,2");
    store->SetString("RandomParticleTypeList_key", "3,99");
    store->SetInt("BackgroundColor_key", 0x00123456);
    store->FinishEditing();
    // Taken after the odd values are stored, so the comparison at the end shows only what drawing
    // and hovering did.
    const PreferenceMap before = store->Snapshot();

    OpenDefault();
    // Sweeps the pointer down the middle of the 900-pixel display with the button up, one frame
    // every 37 pixels, so hovering is covered as well as drawing.
    for (float y = 0; y < 4000; y += 37)
        MouseAt(450, y, false);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(store->Snapshot(), before);
}

TEST_F(SettingsScreenTest, EditsWriteTheirKeysKindOnceEach) {
    struct Case {
        SettingEdit edit;
        PreferenceValue stored;
    };
    // The stored type follows the key's kind: numbers and lists become text, switches stay bool
    // and colours stay integers. -16777182 is 0xFF000022, an opaque colour that is negative as a
    // signed integer. The list 11,0,4 must keep its order.
    const Case cases[] = {
        {{&setting::kFps, 30}, std::string("30")},
        {{&setting::kRandomTimer, 600}, std::string("600")},
        {{&setting::kOptimiseFps, true}, true},
        {{&setting::kBackgroundColor, -16777182}, std::int32_t{-16777182}},
        {{&setting::kRandomBehaviorList, std::vector<std::int32_t>{11, 0, 4}},
         std::string("11,0,4")},
    };
    SettingsScreenStore writer(engine.host());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit.key->key));
        // Forgets the previous case, so the comparison below also catches a second notification
        // for the same edit.
        changed.clear();
        ApplySettingEdit(writer, c.edit);
        engine.host().DispatchPosted(engine);
        EXPECT_EQ(changed, std::vector<std::string>{std::string(c.edit.key->key)});
        EXPECT_EQ(store->Snapshot().at(std::string(c.edit.key->key)), c.stored);
    }
    changed.clear();
    // A value of the wrong type for its key is refused, as are the out-of-range values further
    // down. EXPECT_THROW also accepts exceptions derived from std::logic_error.
    EXPECT_THROW(ApplySettingEdit(writer, {&setting::kFps, true}), std::logic_error);
    EXPECT_THROW(ApplySettingEdit(writer, {&setting::kOpenSettings, 1}), std::logic_error);
    // Outside the key table's range, as `wallpaper prefs set` refuses it too.
    EXPECT_THROW(ApplySettingEdit(writer, {&setting::kRandomTimer, -600}), std::logic_error);
    // One past the last gradient, 40.
    EXPECT_THROW(ApplySettingEdit(writer, {&setting::kColorGradient, 41}), std::logic_error);
    // A single bad entry refuses the whole list: 12 is out of range, so the 3 beside it is not
    // written either.
    EXPECT_THROW(
        ApplySettingEdit(writer, {&setting::kRandomBehaviorList, std::vector<std::int32_t>{3, 12}}),
        std::logic_error);
    // Without this, a notification posted before one of the throws would still be waiting and the
    // check below would pass regardless.
    engine.host().DispatchPosted(engine);
    EXPECT_TRUE(changed.empty());
}

TEST_F(SettingsScreenTest, AChoiceIsPickedFromItsOpenList) {
    OpenDefault();
    EXPECT_FALSE(screen.WidgetRect("DesktopQuality_key.Best")); // the list is closed
    Click("DesktopQuality_key");
    // Draws the opened list once more, so the option's rectangle is there for the next click.
    Frame();
    EXPECT_TRUE(changed.empty());
    Click("DesktopQuality_key.Best");
    Frame();
    EXPECT_EQ(changed, std::vector<std::string>{"DesktopQuality_key"});
    // The option's number is stored as decimal text, not its label.
    EXPECT_EQ(store->GetString("DesktopQuality_key", ""), "2");
    EXPECT_FALSE(screen.WidgetRect("DesktopQuality_key.Best")); // closed by the pick
}

TEST_F(SettingsScreenTest, ColourPickerWritesOnceOnRelease) {
    OpenDefault();
    Click("BackgroundColor_key");
    Frame();
    const auto picker = screen.WidgetRect("BackgroundColor_key.Picker");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(changed.empty());

    // Drag across the saturation-value square: many steps, no write until let go.
    const float x0 = picker->x + 5, y0 = picker->y + 5;
    // Hovers with the button up first, so that the press in the loop begins inside the square.
    MouseAt(x0, y0, false);
    for (int step = 0; step < 8; ++step)
        MouseAt(x0 + 10.0f * static_cast<float>(step), y0 + 8.0f * static_cast<float>(step), true);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(store->Snapshot().count("BackgroundColor_key"), 0u);

    // Lets go exactly where the last step ended: step 7 is 70 across and 56 down. The release
    // moves nothing, so the write comes from letting go alone.
    MouseAt(x0 + 70, y0 + 56, false);
    Frame();
    EXPECT_EQ(changed, std::vector<std::string>{"BackgroundColor_key"});
    // Kept in a local because `argb` points into this copy.
    const PreferenceMap stored = store->Snapshot();
    ASSERT_EQ(stored.count("BackgroundColor_key"), 1u);
    const auto* argb = std::get_if<std::int32_t>(&stored.at("BackgroundColor_key"));
    ASSERT_NE(argb, nullptr);
    EXPECT_NE(*argb, setting::kBackgroundColor.defaultInt);
    // The cast to unsigned makes the shift bring down plain zeros, leaving just the alpha byte,
    // which must be opaque.
    EXPECT_EQ(static_cast<std::uint32_t>(*argb) >> 24, 0xFFu);
}

TEST_F(SettingsScreenTest, ResetAsksFirstThenRaisesResetOnce) {
    OpenDefault();
    Click("Reset");
    Frame();
    EXPECT_TRUE(custom.empty());
    Click("Reset.Cancel");
    Frame();
    EXPECT_TRUE(custom.empty());
    EXPECT_FALSE(screen.WidgetRect("Reset.Confirm"));

    // Asks again after the cancel, so the confirmed reset also shows that cancelling left nothing
    // behind.
    Click("Reset");
    Frame();
    Click("Reset.Confirm");
    Frame();
    EXPECT_EQ(custom, std::vector<std::string>{"reset"});
    // The screen raises the event and writes no key itself; acting on "reset" is left to whoever
    // listens.
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(screen.isOpen());
}

} // namespace
} // namespace wp
