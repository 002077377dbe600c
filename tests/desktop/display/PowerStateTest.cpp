/*
 * Checks how the power source is read from a folder laid out like the kernel's power_supply class.
 * Each case writes its supplies as subfolders of small attribute files, then ReadPowerState reads
 * the folder and must tell whether the machine runs on battery and which supply decided that. All
 * cases share one folder, so it is rebuilt for each of them.
 */
#include "desktop/display/PowerState.h"

#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace wp {
namespace {

namespace fs = std::filesystem;

// A supply: its name and its attribute files (type, online, status, scope).
struct Supply {
    // Also the subfolder's name, which ReadPowerState hands back as the source.
    const char* name;
    std::map<std::string, std::string> files;
};

void WriteSupplies(const fs::path& dir, const std::vector<Supply>& supplies) {
    // Without this a supply of the case before, such as an online charger, would still be there
    // and decide the next one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const Supply& supply : supplies) {
        fs::create_directories(dir / supply.name);
        for (const auto& [file, value] : supply.files)
            std::ofstream(dir / supply.name / file) << value << "\n";
    }
}

TEST(PowerStateTest, TheKernelsSuppliesTellBatteryFromMains) {
    const Supply mainsOn{"AC", {{"type", "Mains"}, {"online", "1"}}};
    const Supply mainsOff{"AC", {{"type", "Mains"}, {"online", "0"}}};
    const Supply usbOn{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}};
    const Supply discharging{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}};
    const Supply full{"BAT0", {{"type", "Battery"}, {"status", "Full"}}};
    const Supply notCharging{"BAT1", {{"type", "Battery"}, {"status", "Not charging"}}};
    const Supply mouse{"hidpp_battery_0",
                       {{"type", "Battery"}, {"status", "Discharging"}, {"scope", "Device"}}};
    struct Case {
        const char* what;
        std::vector<Supply> supplies;
        bool onBattery;
        const char* source;
    };
    // An online charger wins even over a discharging battery. With a charger listed but offline, a
    // battery that says "Not charging" still means battery power; with no charger listed, a full
    // one does not. A battery of scope Device powers a peripheral and never decides. The source
    // stays empty when no supply settles the matter.
    const std::vector<Case> cases = {
        {"a desktop without supplies", {}, false, ""},
        {"mains online", {mainsOn, discharging}, false, "AC"},
        {"a USB-C charger online",
         {mainsOff, usbOn, discharging},
         false,
         "ucsi-source-psy-USBC000:001"},
        {"unplugged and discharging", {mainsOff, discharging}, true, "BAT0"},
        {"no charger listed, discharging", {discharging}, true, "BAT0"},
        {"unplugged, the battery says not charging", {mainsOff, notCharging}, true, "BAT1"},
        {"no charger listed, the battery full", {full}, false, ""},
        {"only a mouse's battery", {mouse}, false, ""},
        {"a mouse's battery beside mains", {mainsOff, mouse}, false, ""},
    };
    const test::PreferenceTestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSupplies(dir.path() / "power_supply", c.supplies);
        const PowerState state = ReadPowerState(dir.path() / "power_supply");
        EXPECT_EQ(state.onBattery, c.onBattery);
        EXPECT_EQ(state.source, c.source);
    }
    // A folder that cannot be found reads as not on battery, and the call must not throw.
    EXPECT_FALSE(ReadPowerState(dir.path() / "missing").onBattery);
}

} // namespace
} // namespace wp
