/*
 * Checks how GNOME is recognised in a colon-separated list of desktops, and how a gdbus reply
 * about the shell's extension becomes either no problem or a message for the user. The functions
 * under test get plain strings, with Info building a reply around one state, so no running shell
 * is needed.
 */
#include "desktop/cli/GnomeShellHost.h"

#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(GnomeShellHostTest, GnomeIsOneOfTheCurrentDesktops) {
    struct Case {
        const char* desktops;
        bool gnome;
    };
    // Whole names between colons count: GNOME-Flashback and XGNOME contain GNOME but do not match.
    // A null list means no desktop.
    for (const Case& c :
         {Case{"GNOME", true}, Case{"ubuntu:GNOME", true}, Case{"GNOME:GNOME-Classic", true},
          Case{"GNOME-Flashback:Unity", false}, Case{"KDE", false}, Case{"", false},
          Case{nullptr, false}, Case{"XGNOME", false}}) {
        SCOPED_TRACE(c.desktops ? c.desktops : "(unset)");
        EXPECT_EQ(IsGnomeDesktop(c.desktops), c.gnome);
    }
    EXPECT_TRUE(IsCurrentDesktop("KDE", "KDE"));
    EXPECT_FALSE(IsCurrentDesktop("KDEX:GNOME", "KDE"));
}

// What gdbus prints for GetExtensionInfo, with the state the shell reports.
std::string Info(const char* state) {
    return std::string("({'uuid': <'livewallpaper@localhost'>, 'name': <'Live wallpaper "
                       "background'>, 'type': <2.0>, 'state': <") +
           state + ">, 'error': <''>},)\n";
}

TEST(GnomeShellHostTest, OnlyARunningExtensionHostsTheBackgroundAndEveryOtherStateSaysWhy) {
    EXPECT_EQ(GnomeExtensionProblem(true, Info("1.0")), std::nullopt);
    struct Case {
        bool gdbusOk;
        std::string info;
        const char* says; // a part of the message
    };
    // The same empty reply has two meanings: with gdbusOk true the extension is missing, with
    // false the shell does not answer.
    for (const Case& c :
         {Case{true, Info("2.0"), "gnome-extensions enable livewallpaper@localhost"},
          Case{true, Info("6.0"), "gnome-extensions enable livewallpaper@localhost"},
          Case{true, Info("3.0"), "failed to start"},
          Case{true, Info("4.0"), "not made for this version"},
          Case{true, "(@a{sv} {},)\n", "has no livewallpaper@localhost extension"},
          Case{true, "", "has no livewallpaper@localhost extension"},
          Case{false, "", "does not answer"}}) {
        SCOPED_TRACE(c.info);
        const auto problem = GnomeExtensionProblem(c.gdbusOk, c.info);
        // Must stop here when empty, as the next line dereferences problem.
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    }
}

} // namespace
} // namespace wp
