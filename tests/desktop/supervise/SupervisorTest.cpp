/*
 * Checks how the supervisor keeps one wallpaper process on each monitor, without starting real
 * processes. A test passes the current monitor list to SetOutputs, reports process ends through
 * ChildEnded with an exit code, or nullopt when there is none, and then looks at what the fake
 * launcher recorded, at the messages in err and at running, finished and exitCode. Stopping takes
 * two steps: Stop merely asks, and a process counts as ended when the test calls ChildEnded for
 * it. Time stands still unless a test moves now.
 */
#include "desktop/supervise/Supervisor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

using namespace std::chrono_literals;

// Processes are numbers; what was started and stopped is recorded.
class FakeLauncher : public ChildLauncher {
public:
    // Throws before anything is recorded, so a failed start leaves no trace in starts or current
    // and uses up no id.
    int Start(const OutputInfo& output) override {
        if (output.name == failingName)
            throw std::runtime_error("no such program");
        starts.push_back(output.name);
        current[output.name] = nextId;
        return nextId++;
    }
    // Records the request and ends nothing; a test has to follow with ChildEnded, as the end of a
    // real process would be reported separately.
    void Stop(int id) override { stops.push_back(id); }

    std::string failingName;
    std::vector<std::string> starts;
    std::vector<int> stops;
    std::map<std::string, int> current; // the last id started for each monitor
    int nextId = 100;
};

// Monitors sit in a row along the top edge: y is 0 and x is where the one before it ends.
OutputInfo Output(const std::string& name, int x, int width = 1920, int height = 1080) {
    return {name, {x, 0}, {width, height}, false};
}

class SupervisorTest : public ::testing::Test {
protected:
    // The clock reads the fixture's now at the moment of each call, so adding to now is all it
    // takes to let time pass.
    Supervisor MakeSupervisor() {
        return Supervisor(launcher, err, [this] { return now; });
    }

    FakeLauncher launcher;
    std::ostringstream err;
    std::chrono::steady_clock::time_point now{1000s};
};

TEST_F(SupervisorTest, StartsOneWallpaperPerMonitorAndWaitsWhileThereIsNone) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({});
    EXPECT_FALSE(supervisor.finished()) << "a monitor may still come";
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    EXPECT_EQ(launcher.starts, (std::vector<std::string>{"DP-1", "DP-2"}));
    EXPECT_EQ(supervisor.running(), 2u);
    EXPECT_FALSE(supervisor.finished());
}

TEST_F(SupervisorTest, RestartsACrashAndGivesUpOnTheSecondWithinTenSeconds) {
    struct Case {
        std::string name;
        // nullopt stands for a process that was killed and has no exit code.
        std::optional<int> firstEnd, secondEnd;
        std::chrono::seconds between;
        bool givenUp;
    };
    // The limit itself lies outside the window: 9 s between crashes gives up, exactly 10 s
    // restarts.
    const std::vector<Case> cases = {
        {"two crashes 9 s apart", 1, 134, 9s, true},
        {"killed twice 1 s apart", std::nullopt, std::nullopt, 1s, true},
        {"two crashes 10 s apart", 1, 1, 10s, false},
        {"two crashes a minute apart", 139, 139, 60s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the records of the case before, so the counts below start from zero.
        launcher = FakeLauncher();
        err.str("");
        Supervisor supervisor = MakeSupervisor();
        supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
        const int other = launcher.current["DP-2"];

        supervisor.ChildEnded(launcher.current["DP-1"], c.firstEnd);
        // Two starts for the two monitors and one for the restart.
        EXPECT_EQ(launcher.starts.size(), 3u) << "restarted after the first crash";
        EXPECT_NE(err.str().find("the wallpaper on DP-1"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("restarting it"), std::string::npos) << err.str();

        now += c.between;
        // current now holds the id of the restarted process, not the one that crashed first.
        supervisor.ChildEnded(launcher.current["DP-1"], c.secondEnd);
        EXPECT_EQ(launcher.starts.size(), c.givenUp ? 3u : 4u);
        EXPECT_EQ(err.str().find("giving up on that monitor") != std::string::npos, c.givenUp)
            << err.str();
        // The other monitor goes on either way.
        EXPECT_EQ(launcher.current["DP-2"], other);
        EXPECT_EQ(supervisor.running(), c.givenUp ? 1u : 2u);
        EXPECT_FALSE(supervisor.finished());
        // The process that crashed has already ended, so it must not be asked to stop as well.
        EXPECT_TRUE(launcher.stops.empty());
    }
}

TEST_F(SupervisorTest, GivenUpOnEveryMonitorItFinishesWithFailure) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0)});
    supervisor.ChildEnded(launcher.current["DP-1"], 1);
    // now has not moved, so the two crashes are 0 s apart and the supervisor gives up.
    supervisor.ChildEnded(launcher.current["DP-1"], 1);
    EXPECT_TRUE(supervisor.finished());
    // No monitor is left to run on, and giving up on the last one counts as failure.
    EXPECT_EQ(supervisor.exitCode(), 1);
}

TEST_F(SupervisorTest, AMonitorGivenUpOnGetsAFreshChanceWhenPluggedInAgain) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    supervisor.ChildEnded(launcher.current["DP-1"], 1);
    supervisor.ChildEnded(launcher.current["DP-1"], 1);
    // The same list again must not revive the monitor; it has to be absent from one list first, as
    // in the next two calls.
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    EXPECT_EQ(launcher.starts.size(), 3u) << "still there: still given up on";
    supervisor.SetOutputs({Output("DP-2", 1920)});
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    EXPECT_EQ(launcher.starts.size(), 4u);
    EXPECT_EQ(launcher.starts.back(), "DP-1");
    // Its crash count starts over: one crash is restarted again.
    supervisor.ChildEnded(launcher.current["DP-1"], 1);
    EXPECT_EQ(launcher.starts.size(), 5u);
    EXPECT_EQ(supervisor.running(), 2u);
}

TEST_F(SupervisorTest, StoppedBySignalItExitsCleanlyEvenAfterGivingUpOnAMonitor) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    supervisor.ChildEnded(launcher.current["DP-1"], 1);
    supervisor.ChildEnded(launcher.current["DP-1"], 1);
    supervisor.StopAll();
    // DP-1 has no process left after giving up, so DP-2 is the one that is asked to stop.
    EXPECT_EQ(launcher.stops, std::vector<int>{launcher.current["DP-2"]});
    supervisor.ChildEnded(launcher.current["DP-2"], 0);
    EXPECT_TRUE(supervisor.finished());
    // A requested stop outweighs the earlier giving up, which by itself would have led to exit
    // code 1.
    EXPECT_EQ(supervisor.exitCode(), 0);
}

TEST_F(SupervisorTest, ACleanEndBadUsageOrNoBackgroundHereIsNotRestarted) {
    struct Case {
        int exitCode;
        int supervisorExit;
    };
    // These three codes are taken as deliberate ends and passed on as the supervisor's own. Code
    // 1, used in the crash tests, is restarted instead.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.exitCode);
        launcher = FakeLauncher();
        Supervisor supervisor = MakeSupervisor();
        supervisor.SetOutputs({Output("DP-1", 0)});
        supervisor.ChildEnded(launcher.current["DP-1"], c.exitCode);
        EXPECT_EQ(launcher.starts.size(), 1u);
        EXPECT_TRUE(supervisor.finished());
        EXPECT_EQ(supervisor.exitCode(), c.supervisorExit);
    }
}

TEST_F(SupervisorTest, FollowsMonitorsComingGoingAndChangingWithoutRestarts) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    const int first = launcher.current["DP-1"];
    const int second = launcher.current["DP-2"];

    // Resized, turned to portrait and moved: the wallpaper follows it itself.
    supervisor.SetOutputs({Output("DP-1", 0, 2560, 1440), Output("DP-2", 2560, 1080, 1920)});
    // Monitors are matched by name, so a new size or position leads to neither a start nor a stop.
    EXPECT_EQ(launcher.starts.size(), 2u);
    EXPECT_TRUE(launcher.stops.empty());

    // Unplugged: its wallpaper is asked to end and is not restarted when it does.
    supervisor.SetOutputs({Output("DP-1", 0)});
    EXPECT_EQ(launcher.stops, std::vector<int>{second});
    // An end without an exit code would count as a crash elsewhere; here the process had been
    // asked to stop, so nothing is restarted.
    supervisor.ChildEnded(second, std::nullopt);
    EXPECT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(supervisor.running(), 1u);

    // Plugged in again: a new wallpaper; a third monitor gets one too.
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920), Output("HDMI-1", 3840)});
    EXPECT_EQ(launcher.starts, (std::vector<std::string>{"DP-1", "DP-2", "DP-2", "HDMI-1"}));
    // DP-1 kept its first process through all of these changes.
    EXPECT_EQ(launcher.current["DP-1"], first);
    EXPECT_EQ(supervisor.running(), 3u);
}

TEST_F(SupervisorTest, AMonitorBackBeforeItsOldWallpaperEndedGetsANewOneAfterIt) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0)});
    const int old = launcher.current["DP-1"];
    supervisor.SetOutputs({});
    supervisor.SetOutputs({Output("DP-1", 0)});
    // The old process has been asked to stop but has not ended, so the start is held back.
    EXPECT_EQ(launcher.starts.size(), 1u) << "never two wallpapers on one monitor";
    // This report is what triggers the held-back start; no further SetOutputs is needed.
    supervisor.ChildEnded(old, 0);
    EXPECT_EQ(launcher.starts.size(), 2u);
    EXPECT_NE(launcher.current["DP-1"], old);
    EXPECT_EQ(supervisor.running(), 1u);
}

TEST_F(SupervisorTest, StopAllEndsEveryWallpaperAndStartsNoMore) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    supervisor.StopAll();
    EXPECT_EQ(launcher.stops.size(), 2u);
    EXPECT_FALSE(supervisor.finished()) << "not before they ended";
    // Adds a third monitor after StopAll, which must not get a wallpaper.
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920), Output("HDMI-1", 3840)});
    // A wallpaper that crashes while stopping is not restarted either.
    supervisor.ChildEnded(launcher.current["DP-1"], 0);
    supervisor.ChildEnded(launcher.current["DP-2"], std::nullopt);
    // Still the two starts from the beginning, despite the new monitor and the process that ended
    // without a code.
    EXPECT_EQ(launcher.starts.size(), 2u);
    EXPECT_TRUE(supervisor.finished());
    EXPECT_EQ(supervisor.exitCode(), 0);
}

TEST_F(SupervisorTest, AWallpaperThatCannotStartIsReportedAndTheOthersRun) {
    launcher.failingName = "DP-1";
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0), Output("DP-2", 1920)});
    // The launcher's exception does not escape SetOutputs: its text is put into the message, and
    // the next monitor still gets its wallpaper.
    EXPECT_NE(err.str().find("cannot start the wallpaper on DP-1: no such program"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(supervisor.running(), 1u);
    EXPECT_EQ(launcher.starts, std::vector<std::string>{"DP-2"});
}

TEST_F(SupervisorTest, EndsOfUnknownProcessesAreIgnored) {
    Supervisor supervisor = MakeSupervisor();
    supervisor.SetOutputs({Output("DP-1", 0)});
    // The fake's ids count up from 100, so 4242 was not given out here. Exit code 1 would be a
    // crash if the id were known.
    supervisor.ChildEnded(4242, 1);
    EXPECT_EQ(launcher.starts.size(), 1u);
    EXPECT_TRUE(err.str().empty());
}

} // namespace
} // namespace wp
