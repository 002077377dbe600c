#include "desktop/display/PowerState.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace wp {

namespace {

// The first line of a small sysfs attribute, without its newline; empty when unreadable.
std::string ReadAttribute(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in)
        std::getline(in, line);
    if (line.size() > 64)
        line.resize(64);
    return line;
}

// "USB", and the older kernels' "USB_C", "USB_PD", "USB_DCP" and the like.
bool IsExternalSupplyType(const std::string& type) {
    return type == "Mains" || type == "USB" || type.starts_with("USB_");
}

} // namespace

std::filesystem::path PowerSupplyDirectoryFromEnvironment() {
    const char* dir = std::getenv("WALLPAPER_POWER_SUPPLY_DIR");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                          : std::filesystem::path(kPowerSupplyDirectory);
}

PowerState ReadPowerState(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec)
        return {};

    bool externalListed = false; // a Mains or USB supply exists, online or not
    std::string discharging;     // a system battery that is discharging
    std::string battery;         // any system battery
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return {};
        const std::filesystem::path supply = it->path();
        const std::string name = supply.filename().string();
        const std::string type = ReadAttribute(supply / "type");
        if (IsExternalSupplyType(type)) {
            externalListed = true;
            if (ReadAttribute(supply / "online") == "1")
                return {false, name};
        } else if (type == "Battery") {
            // A mouse's or headset's battery says nothing about the machine's power.
            if (ReadAttribute(supply / "scope") == "Device")
                continue;
            if (battery.empty())
                battery = name;
            if (discharging.empty() && ReadAttribute(supply / "status") == "Discharging")
                discharging = name;
        }
    }
    if (!discharging.empty())
        return {true, discharging};
    // Every listed charger is offline: the battery runs the machine whatever it reports.
    if (externalListed && !battery.empty())
        return {true, battery};
    return {};
}

} // namespace wp
