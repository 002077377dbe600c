// Whether the machine runs on its battery, read from the kernel's power-supply class: a
// Mains or USB supply that is online means external power; otherwise a system battery that
// is discharging means battery. The directory is a parameter so tests can fake it. POSIX
// and the standard library only.
#pragma once

#include <filesystem>
#include <string>

namespace wp {

struct PowerState {
    bool onBattery = false; // false too when the machine has no battery or nothing is known
    std::string source;     // the supply that decided it, e.g. "AC" or "BAT0"; empty: none
};

// Where the kernel lists its power supplies.
inline constexpr const char* kPowerSupplyDirectory = "/sys/class/power_supply";

// $WALLPAPER_POWER_SUPPLY_DIR when set (a stand-in for tests), else the kernel's.
std::filesystem::path PowerSupplyDirectoryFromEnvironment();

// Reads dir (one folder per supply, with the files type, online, status and scope). A
// missing or unreadable directory, or a supply with unreadable files, counts as external
// power: a wallpaper never slows down on a guess. Never throws.
PowerState ReadPowerState(const std::filesystem::path& dir = kPowerSupplyDirectory);

} // namespace wp
