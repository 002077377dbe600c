/*
 * Looks pages up by name and walks the page table, checking which names open a screen and which
 * section bits each page carries.
 */
#include "desktop/screen/SettingsScreenPages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace wp {
namespace {

TEST(SettingsScreenPagesTest, OnlyTheHostsOwnNamesOpenAScreen) {
    struct Case {
        const char* name;
        bool opens;
        std::uint32_t sections;
    };
    // The match is exact: another case, a trailing blank or a trailing newline gives null. Both
    // the empty name and "Settings" open the full page.
    const Case cases[] = {
        {"", true, kSectionAll},
        {"Settings", true, kSectionAll},
        {"Colors", true, kSectionColors},
        {"Particles", true, kSectionParticles},
        {"Motion", true, kSectionMotion},
        {"Random", true, kSectionRandom},
        {"colors", false, 0},
        {"Colors ", false, 0},
        {"com.example.wallpaper.SettingsActivity", false, 0},
        {"Settings\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsScreenPage* page = FindSettingsScreenPage(c.name);
        ASSERT_EQ(page != nullptr, c.opens);
        if (page) {
            EXPECT_EQ(page->sections, c.sections);
        }
    }
}

TEST(SettingsScreenPagesTest, TheDefaultScreenComesFirstAndShowsEverything) {
    const auto pages = SettingsScreenPages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front().name, "");
    EXPECT_EQ(pages.front().sections, kSectionAll);
    std::set<std::string> names;
    for (const SettingsScreenPage& page : pages) {
        // insert reports false in second when the name is already in the set, so a repeated page
        // name fails here.
        EXPECT_TRUE(names.insert(std::string(page.name)).second) << page.name;
        EXPECT_FALSE(page.title.empty()) << page.name;
        EXPECT_NE(page.sections, 0u) << page.name;
        // A bit outside kSectionAll would name a section that the default screen does not show.
        EXPECT_EQ(page.sections & ~kSectionAll, 0u) << page.name;
    }
}

} // namespace
} // namespace wp
