/*
 * Runs the real RunLoop with a PreferenceFollower and a RunControl as its services, on a fake
 * surface and painter. Each Step returns what the loop would wait for, so the tests can see when
 * it sleeps for news, which descriptors would wake it and whether a frame ran. Edits to the file
 * travel from the follower through the session's host to a listener that notes the keys heard.
 */
#include "desktop/run/PreferenceFollower.h"
#include "desktop/run/RunControl.h"

#include "desktop/loop/FakeSurface.h"
#include "desktop/session/Session.h"
#include "platform/engine/Log.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceTestDir.h"
#include "prefs/PreferenceXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace wp {
namespace {

// The run loop on a fake surface with the services `wallpaper run` gives it, over a
// preference file of its own.
class RunLoopServicesTest : public ::testing::Test {
protected:
    // The file is written before the session opens it, and the services are built on the session's
    // parts before the loop is given them.
    RunLoopServicesTest() {
        test::WriteFileInPlace(path_, WritePreferenceXml({}));
        SessionOptions options;
        options.prefs = path_;
        options.prefsInMemory = false;
        options.size = {300, 500};
        options.clock = ParseDateTime("2025-01-01T12:00:00");
        options.decodeTextures = false;
        session_ = std::make_unique<Session>(options);
        Engine& engine = session_->engine();
        loop_ = std::make_unique<RunLoop>(surface_, *session_, painter_);
        follower_ = std::make_unique<PreferenceFollower>(session_->file(), session_->host(),
                                                         engine.log(), err_);
        RunControlOptions controlOptions;
        // This directory is never created, so the battery of the machine running the tests cannot
        // pause the loop.
        controlOptions.powerSupplyDirectory = dir_.path() / "no-power-supply";
        control_ = std::make_unique<RunControl>(engine, session_->file(), nullptr,
                                                RunControlActions{}, controlOptions);
        loop_->AddService(*follower_);
        loop_->AddService(*control_);
        session_->host().onPreferenceChanged.Add(
            this, "test", [this](const std::string& key) { heard_.push_back(key); });
    }
    // The listener writes to heard_, which is destroyed before the session, so it is removed while
    // both still exist.
    ~RunLoopServicesTest() override { session_->host().onPreferenceChanged.RemoveAll(this); }

    // Declared first because path_ is derived from it, and so removed last, after the session and
    // the services that use the file.
    test::PreferenceTestDir dir_;
    std::filesystem::path path_ = dir_.path() / "preferences.xml";
    std::ostringstream err_;
    std::unique_ptr<Session> session_;
    test::FakeSurface surface_;
    test::FakePainter painter_;
    std::unique_ptr<RunLoop> loop_;
    std::unique_ptr<PreferenceFollower> follower_;
    std::unique_ptr<RunControl> control_;
    std::vector<std::string> heard_;
};

TEST_F(RunLoopServicesTest, AnotherProgramsEditReachesTheWallpaperThroughTheLoop) {
    loop_->Step();
    // A negative descriptor means nothing is being watched; the follower's own message is then
    // shown.
    ASSERT_GE(follower_->fd(), 0) << err_.str();
    // Asleep, the loop is woken by an edit.
    surface_.seen = false;
    const LoopWait& wait = loop_->Step();
    EXPECT_EQ(wait.what, LoopWait::Until::News);
    // The loop sleeps on these descriptors. Were the follower's missing, an edit would go
    // unnoticed while the wallpaper is unseen.
    EXPECT_NE(std::find(wait.readFds.begin(), wait.readFds.end(), follower_->fd()),
              wait.readFds.end());

    test::WriteFileAtomically(path_, WritePreferenceXml({{"ColorGradient_key", std::string("3")}}));
    surface_.seen = true;
    // Noticing the edit and raising its event may fall in different steps, so a few are allowed.
    for (int i = 0; i < 3; ++i)
        loop_->Step(); // the frame that carries the posted event
    // Compares the whole list, so a key reported twice or an unchanged key would fail too.
    EXPECT_EQ(heard_, std::vector<std::string>{"ColorGradient_key"});
}

TEST_F(RunLoopServicesTest, APauseAskedOnTheControlStopsFramesUntilResumed) {
    loop_->Step();
    const std::int64_t before = session_->engine().frameCount();
    EXPECT_EQ(control_->Handle("pause"), "ok paused");
    // Paused, the loop waits for news and not for the next frame, however often it is stepped; the
    // unchanged count below confirms it.
    EXPECT_EQ(loop_->Step().what, LoopWait::Until::News);
    EXPECT_EQ(loop_->Step().what, LoopWait::Until::News);
    EXPECT_EQ(session_->engine().frameCount(), before);
    control_->Handle("resume");
    std::int64_t after = before;
    // A step need not draw when no frame is due yet, so it is repeated up to a bound that keeps a
    // stuck loop from hanging the test.
    for (int i = 0; i < 100 && after == before; ++i) {
        loop_->Step();
        after = session_->engine().frameCount();
    }
    // One frame and not several: the time spent paused is not made up for.
    EXPECT_EQ(after, before + 1);
}

} // namespace
} // namespace wp
