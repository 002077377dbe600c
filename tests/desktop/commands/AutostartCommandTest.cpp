/*
 * Runs the autostart command's on, off and status against a temporary directory and checks exit
 * codes, output and the files left behind. The fixture points the user and system config
 * directories into that directory. Where a test needs systemd, a shell script plays systemctl and
 * keeps the unit's state in a file, so a later call sees what an earlier one changed. Tests first
 * lay out entries and systemctl, then run actions in order, because status reports what on and off
 * have left there.
 */
#include "desktop/commands/AutostartCommand.h"

#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// GoogleTest builds a new fixture for each test, so entries, unit state and recorded calls never
// carry over from one test to the next.
class AutostartCommandTest : public ::testing::Test {
protected:
    AutostartCommandTest() {
        places_.configHome = dir_.path() / "config";
        places_.configDirs = {dir_.path() / "etc-xdg"};
        places_.program = "/usr/bin/wallpaper";
    }

    int Run(const std::string& action) {
        // Cleared before the run and not after it, so a test reads the output of its latest Run
        // only, and can do so until the next one.
        out_.str("");
        err_.str("");
        return RunAutostartCommand(action, places_, out_, err_);
    }
    // Both entries have the same file name under different roots. That is what lets the user's
    // file take the place of the system's.
    fs::path UserEntry() const { return places_.configHome / "autostart" / kAutostartEntryName; }
    fs::path SystemEntry() const {
        return places_.configDirs[0] / "autostart" / kAutostartEntryName;
    }
    void InstallSystemEntry() {
        // An ofstream does not create missing directories; without this the entry would silently
        // not be written.
        fs::create_directories(SystemEntry().parent_path());
        std::ofstream(SystemEntry()) << "[Desktop Entry]\nType=Application\nName=Live "
                                        "Wallpaper\nExec=/usr/bin/wallpaper run --desktop\n";
    }
    // A stand-in for systemctl that answers from files and records every call.
    void FakeSystemctl(bool session, const std::string& unitState) {
        places_.systemctl = dir_.path() / "systemctl";
        // The script switches on $2 because $1 is --user. is-active exits 0 or 3 depending on
        // session. is-enabled prints the state file and succeeds only if it says enabled, while
        // enable and disable rewrite that file: after "enable", the next is-enabled prints
        // "enabled" and exits 0.
        std::ofstream(places_.systemctl)
            << "#!/bin/sh\n"
               "echo \"$*\" >> '"
            << Calls().string()
            << "'\n"
               "case \"$2\" in\n"
               "is-active) exit "
            << (session ? 0 : 3)
            << " ;;\n"
               "is-enabled) cat '"
            << State().string()
            << "'; [ \"$(cat '" << State().string()
            << "')\" = enabled ] ;;\n"
               "enable) echo enabled > '"
            << State().string()
            << "' ;;\n"
               "disable) echo disabled > '"
            << State().string() << "' ;;\n"
                                   "esac\n";
        // A new file has no execute bit. The stream that wrote the script was a temporary and is
        // closed by now, which matters because Linux will not execute a file still open for
        // writing.
        fs::permissions(places_.systemctl, fs::perms::owner_all);
        std::ofstream(State()) << unitState << "\n";
    }
    fs::path Calls() const { return dir_.path() / "calls"; }
    fs::path State() const { return dir_.path() / "unit-state"; }

    test::PreferenceTestDir dir_;
    AutostartPlaces places_;
    std::ostringstream out_, err_;
};

TEST_F(AutostartCommandTest, ExecQuotesWhatADesktopEntryWouldSplitOrExpand) {
    struct Case {
        const char* program;
        const char* exec;
    };
    // Two layers of escaping add up. Quoting the argument puts a backslash before $, ", ` and \,
    // and the entry file's string rules then double each backslash. So $ ends up behind two
    // backslashes, and one backslash in the path becomes four. A percent sign is doubled, as it
    // would otherwise start a field code, and needs no quotes.
    const Case cases[] = {
        {"/usr/bin/wallpaper", "/usr/bin/wallpaper run --desktop"},
        {"/home/a b/wallpaper", "\"/home/a b/wallpaper\" run --desktop"},
        {"/opt/100%/wallpaper", "/opt/100%%/wallpaper run --desktop"},
        {"/opt/$HOME/w", "\"/opt/\\\\$HOME/w\" run --desktop"},
        {"/opt/a\"b/w", "\"/opt/a\\\\\"b/w\" run --desktop"},
        {"/opt/a\\b/w", "\"/opt/a\\\\\\\\b/w\" run --desktop"},
        {"/opt/`x`/w", "\"/opt/\\\\`x\\\\`/w\" run --desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(DesktopEntryExec(c.program, "run --desktop"), c.exec);
    }
    // Entry files hold one key per line, so a line break in the path would cut the Exec value
    // short; it is refused instead.
    EXPECT_THROW(DesktopEntryExec("/opt/a\nb/w", "run"), std::invalid_argument);
}

TEST_F(AutostartCommandTest, OnWritesTheUserEntryAndOffRemovesItWithoutSystemd) {
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str(), "off: the desktop background does not start at login\n");

    ASSERT_EQ(Run("on"), 0) << err_.str();
    const std::string entry = ReadFile(UserEntry());
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=/usr/bin/wallpaper run --desktop\n"), std::string::npos);
    // A Hidden=true line would make the desktop treat the entry as deleted.
    EXPECT_EQ(entry.find("Hidden"), std::string::npos);
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str(), "on: the autostart entry " + UserEntry().string() +
                              " starts the desktop background at login\n");
    // No temporary file is left beside the entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(UserEntry().parent_path()),
                            fs::directory_iterator()),
              1);

    ASSERT_EQ(Run("off"), 0) << err_.str();
    // With no system entry of that name, removing the user's file is enough to turn autostart off.
    EXPECT_FALSE(fs::exists(UserEntry()));
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str().substr(0, 4), "off:");
}

TEST_F(AutostartCommandTest, OnGnomeOnTurnsTheShellsExtensionOnAndSaysWhenItCannot) {
    int calls = 0;
    std::string failure;
    // Both variables are captured by reference, so changing failure between runs changes what the
    // next "on" is told. An empty string means success.
    places_.enableGnomeExtension = [&] {
        ++calls;
        return failure;
    };
    ASSERT_EQ(Run("on"), 0) << err_.str();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(out_.str().find("the GNOME Shell extension livewallpaper@localhost shows it"),
              std::string::npos)
        << out_.str();

    failure = "GNOME Shell could not turn on its livewallpaper@localhost extension";
    EXPECT_EQ(Run("on"), 1);
    EXPECT_EQ(err_.str(), "wallpaper autostart: " + failure + "\n");
    // The entry stays: the login starts the wallpaper, which says what is missing.
    EXPECT_TRUE(fs::exists(UserEntry()));
    // Off leaves the extension alone: without a wallpaper it shows the stock background.
    ASSERT_EQ(Run("off"), 0) << err_.str();
    // One call for each "on" and none for "off".
    EXPECT_EQ(calls, 2);
}

TEST_F(AutostartCommandTest, OffHidesTheSystemEntryForThisUserAndOnShowsItAgain) {
    InstallSystemEntry();
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str(), "on: the autostart entry " + SystemEntry().string() +
                              " starts the desktop background at login\n");

    ASSERT_EQ(Run("off"), 0) << err_.str();
    // Deleting the user's file would let the system entry take effect again, so "off" has to leave
    // a file that hides it.
    EXPECT_NE(ReadFile(UserEntry()).find("\nHidden=true\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(SystemEntry())); // never touched
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str().substr(0, 4), "off:");

    ASSERT_EQ(Run("on"), 0) << err_.str();
    // "on" must drop the Hidden line, or the user's file would go on masking the system entry.
    EXPECT_EQ(ReadFile(UserEntry()).find("Hidden"), std::string::npos);
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str().substr(0, 3), "on:");
}

TEST_F(AutostartCommandTest, AnEntryTurnedOffInGnomeCountsAsOff) {
    fs::create_directories(UserEntry().parent_path());
    // There is no Hidden key here, so status has to look at the GNOME key as well.
    std::ofstream(UserEntry()) << "[Desktop Entry]\nType=Application\nExec=x\n"
                                  "X-GNOME-Autostart-enabled=false\n";
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str().substr(0, 4), "off:");
}

TEST_F(AutostartCommandTest, ASymlinkedEntryIsWrittenThroughToItsTarget) {
    const fs::path target = dir_.path() / "dotfiles" / "wallpaper.desktop";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "[Desktop Entry]\nHidden=true\n";
    fs::create_directories(UserEntry().parent_path());
    // Renaming a finished file onto the link's own path would replace the link with a plain file.
    // The link has to survive and its target get the new text; the target starts without an Exec
    // line, so the one found below comes from this run.
    fs::create_symlink(target, UserEntry());

    ASSERT_EQ(Run("on"), 0) << err_.str();
    EXPECT_TRUE(fs::is_symlink(UserEntry()));
    EXPECT_NE(ReadFile(target).find("Exec=/usr/bin/wallpaper run --desktop"), std::string::npos);
}

TEST_F(AutostartCommandTest, WhereSystemdRunsTheSessionOnEnablesTheUnitAndHidesTheEntry) {
    InstallSystemEntry();
    // The session is active and the unit is installed but disabled, which is the case where "on"
    // chooses the unit over an entry.
    FakeSystemctl(true, "disabled");
    ASSERT_EQ(Run("on"), 0) << err_.str();
    EXPECT_EQ(ReadFile(State()), "enabled\n");
    EXPECT_NE(ReadFile(Calls()).find("--user enable livewallpaper.service\n"), std::string::npos);
    // Only the unit starts it: the system entry would start a second one.
    EXPECT_NE(ReadFile(UserEntry()).find("\nHidden=true\n"), std::string::npos);
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str(), "on: the systemd user unit livewallpaper.service starts the desktop "
                          "background with the graphical session\n");

    ASSERT_EQ(Run("off"), 0) << err_.str();
    // Turning the unit off is not enough while a system entry exists: status says off only if that
    // entry is hidden too.
    EXPECT_EQ(ReadFile(State()), "disabled\n");
    ASSERT_EQ(Run("status"), 0);
    EXPECT_EQ(out_.str().substr(0, 4), "off:");
}

TEST_F(AutostartCommandTest, WithoutAGraphicalSessionOfSystemdOnWritesTheEntry) {
    struct Case {
        bool session;
        const char* unitState;
    };
    // A session systemd does not run, and a session without the unit installed.
    for (const Case c : {Case{false, "disabled"}, Case{true, "not-found"}}) {
        SCOPED_TRACE(c.unitState);
        // The second pass overwrites the script and the state file in the same directory.
        FakeSystemctl(c.session, c.unitState);
        ASSERT_EQ(Run("on"), 0) << err_.str();
        // An unchanged state shows that "on" did not enable the unit, since the script would have
        // written "enabled".
        EXPECT_EQ(ReadFile(State()), std::string(c.unitState) + "\n");
        EXPECT_NE(ReadFile(UserEntry()).find("Exec=/usr/bin/wallpaper run --desktop"),
                  std::string::npos);
        ASSERT_EQ(Run("off"), 0);
    }
}

TEST_F(AutostartCommandTest, FailuresExitOneAndSayWhy) {
    // systemctl refuses to enable the unit.
    places_.systemctl = dir_.path() / "systemctl";
    // is-active succeeds and is-enabled reports an installed unit, so "on" takes the systemd way.
    // The enable call then falls into the last branch, whose exit code 4 and error text must both
    // reach the user.
    std::ofstream(places_.systemctl) << "#!/bin/sh\ncase \"$2\" in\nis-active) exit 0 ;;\n"
                                        "is-enabled) echo disabled; exit 1 ;;\n"
                                        "*) echo 'Access denied' >&2; exit 4 ;;\nesac\n";
    fs::permissions(places_.systemctl, fs::perms::owner_all);
    EXPECT_EQ(Run("on"), 1);
    EXPECT_EQ(err_.str(), "wallpaper autostart: systemctl --user enable livewallpaper.service "
                          "failed (exit 4): Access denied\n");

    // The autostart folder cannot be written.
    places_.systemctl.clear();
    fs::create_directories(places_.configHome);
    // With systemctl cleared, "on" has to write an entry. A plain file in the folder's place makes
    // that fail whatever the user's permissions, so it works for root too.
    std::ofstream(places_.configHome / "autostart") << "a file, not a folder\n";
    EXPECT_EQ(Run("on"), 1);
    EXPECT_NE(err_.str().find("wallpaper autostart: "), std::string::npos);
    // An unknown action exits with 2, apart from the 1 of an action that was tried and failed.
    EXPECT_EQ(Run("sometimes"), 2);
}

} // namespace
} // namespace wp
