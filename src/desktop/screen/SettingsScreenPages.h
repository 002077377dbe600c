// The host's own settings screens: the default one with every setting, and a few named
// ones that show part of them. A wallpaper may ask for a screen by name; only these names
// open anything. Standard library only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace wp {

// Groups of settings, as bits of SettingsScreenPage::sections.
enum SettingsSection : std::uint32_t {
    kSectionColors = 1u << 0,    // trail gradient, background colour
    kSectionParticles = 1u << 1, // behaviour, texture, speed
    kSectionMotion = 1u << 2,    // tilt and sway
    kSectionRandom = 1u << 3,    // theme rotation
    kSectionTaps = 1u << 4,      // the taps that open this screen
    kSectionFrameRate = 1u << 5, // frame-rate limit and saving mode
    kSectionReset = 1u << 6,
    kSectionAll = (1u << 7) - 1,
};

struct SettingsScreenPage {
    std::string_view name;  // what a wallpaper asks for; empty for the default screen
    std::string_view title; // shown on the screen
    std::uint32_t sections;
};

// Every screen, the default one first.
std::span<const SettingsScreenPage> SettingsScreenPages();

// The screen a request names: the default screen for an empty name, a named screen when
// the name matches exactly (letter case included), null for any other name.
const SettingsScreenPage* FindSettingsScreenPage(std::string_view name);

} // namespace wp
