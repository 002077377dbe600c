/*
 * Keeps the fixed table of settings pages and finds a page by exact name; the results point into
 * that table and stay valid for the whole run.
 */
#include "desktop/screen/SettingsScreenPages.h"

#include <array>

namespace wp {

namespace {

// The empty name and "Settings" show the same content.
constexpr std::array<SettingsScreenPage, 6> kPages = {{
    {"", "Settings", kSectionAll},
    {"Settings", "Settings", kSectionAll},
    {"Colors", "Colours", kSectionColors},
    {"Particles", "Particles", kSectionParticles},
    {"Motion", "Motion", kSectionMotion},
    {"Random", "Random themes", kSectionRandom},
}};

} // namespace

std::span<const SettingsScreenPage> SettingsScreenPages() {
    return kPages;
}

const SettingsScreenPage* FindSettingsScreenPage(std::string_view name) {
    for (const SettingsScreenPage& page : kPages) {
        if (page.name == name)
            return &page;
    }
    return nullptr;
}

} // namespace wp
