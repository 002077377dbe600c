/*
 * Builds whole sessions without a window and checks what they load, what they write to disk and
 * how their settings act over time. A test fills in the options from Headless(), constructs a
 * Session, which loads the scene, textures and preferences and throws std::runtime_error when one
 * is damaged, and then drives it with Step. Results are read from the engine, the preference
 * store, the Manager singleton or the files themselves. Files are put into a temporary directory
 * before the session is constructed, because that is when they are read.
 */
#include "desktop/session/Session.h"

#include "content/AssetBundle.h"
#include "content/SceneLoader.h"

#include "platform/engine/Camera.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceTestDir.h"
#include "prefs/PreferenceXml.h"
#include "render/Png.h"
#include "scene/Manager.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

namespace wp {
namespace {

// With a fixed step, Step(0) moves on by a sixtieth of a second whatever time is passed in, so 60
// calls make one second. The fixed clock keeps the date the same from run to run.
SessionOptions Headless() {
    SessionOptions o;
    o.fixedStep = 1.0f / 60.0f;
    o.clock = ParseDateTime("2025-01-01T12:00:00");
    return o;
}

// Sums the particles over all particle systems in the scene; components of other types fail the
// cast and are passed over.
int LiveParticles(Scene& scene) {
    int n = 0;
    for (const auto& o : scene.objects()) {
        for (const auto& c : o->components()) {
            if (const auto* ps = dynamic_cast<const ParticleSystem*>(c.get()))
                n += ps->particleCount();
        }
    }
    return n;
}

TEST(SessionTest, TheEmbeddedSceneLoadsWithItsTexturesAndRunsCleanly) {
    Session session(Headless());
    ASSERT_NE(session.camera(), nullptr);
    // No preference file was named in the options, so there is none to report.
    EXPECT_EQ(session.file(), nullptr);
    for (int i = 0; i < 30; ++i)
        session.Step(0);
    // Thirty steps are half a second, by which time something must have been emitted.
    EXPECT_GT(LiveParticles(session.engine().scene()), 0);
    // A warning or an error logged at any point since loading fails the test and is printed.
    for (const LogLine& line : session.engine().log().lines())
        EXPECT_EQ(line.level, LogLevel::Info) << line.text;
}

TEST(SessionTest, SceneTexturesKeepTheirFileAndMakeTheirPixelsWhenAsked) {
    Session session(Headless());
    ASSERT_TRUE(Manager::isActive());
    const std::vector<TextureRef>& textures = Manager::instance().parTextures;
    ASSERT_FALSE(textures.empty());
    for (const TextureRef& t : textures) {
        SCOPED_TRACE(t->name);
        // No pixels are held after loading; decode is the way to get them.
        EXPECT_TRUE(t->rgba.empty());
        ASSERT_TRUE(t->decode);
        const std::vector<std::uint8_t> pixels = t->decode();
        // Four bytes a pixel. The cast comes first so that the whole product is computed as
        // size_t, not int.
        EXPECT_EQ(pixels.size(), static_cast<std::size_t>(t->width) * t->height * 4);
        EXPECT_GT(t->width, 1);
        EXPECT_GT(t->height, 1);
        // Not one flat colour: the trail's fade across is in it.
        EXPECT_NE(std::set<std::uint8_t>(pixels.begin(), pixels.end()).size(), 1u);
        // A second call gives the same pixels, so decoding does not use up its source.
        EXPECT_EQ(t->decode(), pixels);
    }
}

// Only the program's own texture files skip decoding at load: any other file, even one a
// byte away from them, is decoded, so a damaged one fails the load and names itself.
TEST(SessionTest, ATextureFileOtherThanTheProgramsOwnIsDecodedAtLoad) {
    const auto own = FindAsset("textures/trail3.png");
    const auto scene = FindAsset(SceneLoader::kDefaultScene);
    ASSERT_TRUE(own && scene);
    const std::vector<std::uint8_t> original(own->begin(), own->end());
    const Texture pixels = ReadPng(original, "trail3.png");
    // The same pixels, encoded by the frame writer: a valid file that is not the program's.
    const test::PreferenceTestDir encodeDir;
    const std::string encodedPath = (encodeDir.path() / "reencoded.png").string();
    WritePng(encodedPath, pixels.width, pixels.height, pixels.rgba);
    const std::string encodedText = test::ReadFile(encodedPath);
    const std::vector<std::uint8_t> reencoded(encodedText.begin(), encodedText.end());
    std::vector<std::uint8_t> flipped = original;
    flipped[flipped.size() / 2] ^= 0x40; // inside the image data: its checksum fails
    const std::vector<std::uint8_t> truncated(original.begin(),
                                              original.begin() + original.size() / 2);
    struct Case {
        const char* name;
        // References to the vectors above, which therefore have to outlive the table.
        const std::vector<std::uint8_t>& bytes;
        bool loads;
    };
    const Case cases[] = {{"the program's own bytes", original, true},
                          {"the same pixels encoded again", reencoded, true},
                          {"one byte changed", flipped, false},
                          {"cut short", truncated, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::PreferenceTestDir dir;
        std::filesystem::create_directories(dir.path() / "textures");
        const auto scenePath = dir.path() / "scene.json";
        // The default scene is copied beside a textures directory of its own, so the session takes
        // trail3.png from the bytes of this case and not from the built-in asset.
        test::WriteFileInPlace(scenePath, std::string(scene->begin(), scene->end()));
        test::WriteFileInPlace(dir.path() / "textures" / "trail3.png",
                               std::string(c.bytes.begin(), c.bytes.end()));
        SessionOptions options = Headless();
        options.scene = scenePath;
        options.prefsInMemory = true;
        try {
            Session session(options);
            // Reached when the constructor did not throw, which is right for the two intact files
            // and a failure for the damaged ones.
            EXPECT_TRUE(c.loads) << "a damaged texture loaded";
            const auto& textures = Manager::instance().parTextures;
            // Looks for the texture by its pixels, which shows that the file was used and that
            // decode works whether or not decoding was put off at load.
            const auto t = std::find_if(textures.begin(), textures.end(), [&](const TextureRef& r) {
                return r->decode() == pixels.rgba;
            });
            ASSERT_NE(t, textures.end());
            EXPECT_EQ((*t)->width, pixels.width);
            EXPECT_EQ((*t)->height, pixels.height);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.loads) << e.what();
            // The message has to name the damaged file, not just say that the scene failed.
            EXPECT_NE(std::string(e.what()).find("trail3.png"), std::string::npos) << e.what();
        }
    }
}

TEST(SessionTest, APreferenceFileInMemoryIsReadButNeverWritten) {
    const test::PreferenceTestDir dir;
    const auto path = dir.path() / "preferences.xml";
    const std::string text = WritePreferenceXml({{"FPS_key", std::string("30")}});
    test::WriteFileInPlace(path, text);
    // Kept as well as the text, because a rewrite with the same content would pass a comparison of
    // the text alone.
    const auto written = std::filesystem::last_write_time(path);

    SessionOptions options = Headless();
    options.prefs = path;
    // prefsInMemory is left at its default here, which keeps the file read-only for the session;
    // the test that wants real writes sets it to false.
    options.decodeTextures = false;
    {
        // The scope ends the session before the file is compared, so a write made on destruction
        // would be noticed too.
        Session session(options);
        EXPECT_EQ(session.file(), nullptr);
        // Shows that the file really was read: the stored text "30" became the frame rate.
        EXPECT_EQ(session.engine().targetFrameRate(), 30);
        PreferenceStore& store = session.host().preferences();
        store.StartEditing();
        store.SetString("FPS_key", "20");
        store.SetBool("CameraMove_key", true);
        store.FinishEditing();
        store.DeleteAll();
        session.Step(0);
    }
    EXPECT_EQ(test::ReadFile(path), text);
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

TEST(SessionTest, ACorruptPreferenceFileInMemoryIsAnErrorThatNamesIt) {
    const test::PreferenceTestDir dir;
    const auto path = dir.path() / "preferences.xml";
    // Well-formed XML whose integer entry does not hold a number, so the fault lies in the value
    // and not in the syntax.
    const std::string corrupt = "<map><int name=\"BackgroundColor_key\" value=\"blue\" /></map>";
    test::WriteFileInPlace(path, corrupt);
    SessionOptions options = Headless();
    options.prefs = path;
    options.decodeTextures = false;
    try {
        Session session(options);
        FAIL() << "a corrupt file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path.string() + ": ", 0), 0u) << e.what();
    }
    // Reported, never moved aside or repaired.
    EXPECT_EQ(test::ReadFile(path), corrupt);
    // The directory must still hold one entry, the file itself, with no backup or temporary file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace wp

namespace wp {
namespace {

TEST(SessionTest, TheFrameTimeReadoutDoesNotPinTheUsersFrameRate) {
    const test::PreferenceTestDir dir;
    const auto path = dir.path() / "preferences.xml";
    test::WriteFileInPlace(path, WritePreferenceXml({{"FPS_key", std::string("30")}}));
    SessionOptions options = Headless();
    options.prefs = path;
    options.decodeTextures = false;
    options.showFps = true;
    Session session(options);
    for (int i = 0; i < 3; ++i)
        session.Step(0);
    // The readout needs a label on screen, checked next, but showing it must leave the rate of 30
    // from the file in force.
    EXPECT_EQ(session.engine().targetFrameRate(), 30);
    EXPECT_FALSE(session.engine().gui().labels().empty());
}

TEST(SessionTest, OnlyTheWallpaperHoldingTheThemeTimerRotatesThemes) {
    const test::PreferenceTestDir dir;
    const auto path = dir.path() / "preferences.xml";
    test::WriteFileInPlace(path, WritePreferenceXml({{"RandomTimer_key", std::string("1")},
                                                     {"RandomColorGradient_key", true},
                                                     {"ColorGradient_key", std::string("0")}}));
    // Both rounds read the same file. The session keeps its changes in memory, so the second one
    // starts from gradient "0" again.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        SessionOptions options = Headless();
        options.prefs = path;
        options.decodeTextures = false;
        Session session(options);
        session.SetThemeTimerHeld([held] { return held; });
        std::set<std::string> gradients;
        // 300 steps of a sixtieth of a second are five seconds, and the timer is set to one.
        for (int i = 0; i < 60 * 5; ++i) {
            session.Step(0);
            // A key that vanished would add "?" to the set and fail the round in which the timer
            // is not held.
            gradients.insert(session.host().preferences().GetString("ColorGradient_key", "?"));
        }
        // Five one-second timers run out while held; none while another wallpaper holds it.
        if (held)
            EXPECT_GT(gradients.size(), 1u);
        else
            EXPECT_EQ(gradients, std::set<std::string>{"0"});
    }
}

TEST(SessionTest, AThemeChangeIsOneWriteOfTheFile) {
    const test::PreferenceTestDir dir;
    const auto path = dir.path() / "preferences.xml";
    // Every frame changes gradient, shape and texture.
    test::WriteFileInPlace(path,
                           WritePreferenceXml({{"RandomTimer_key", std::string("0")},
                                               {"RandomColorGradient_key", true},
                                               {"RandomBehavior_key", true},
                                               {"RandomParticle_key", true},
                                               {"RandomColorGradientList_key", std::string("7")},
                                               {"RandomBehaviorList_key", std::string("3")},
                                               {"RandomParticleTypeList_key", std::string("2")}}));
    SessionOptions options = Headless();
    options.prefs = path;
    options.prefsInMemory = false;
    options.decodeTextures = false;
    Session session(options);
    ASSERT_NE(session.file(), nullptr);

    // Each write renames a new file into place.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The directory is watched, not the file: a rename puts a new inode under the name, and a
    // watch on the old file would not see the next write.
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO), 0);
    // Empties the queue and returns how many times the file was replaced since the last call.
    const auto writes = [watch] {
        int count = 0;
        alignas(inotify_event) char buf[4096];
        // The descriptor does not block, so read returns -1 once the queue is empty, and that ends
        // the loop.
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                // An event without a name has length 0, so the length is tested before the name is
                // read. The result of the test counts as 0 or 1.
                count += event->len > 0 && std::string(event->name) == "preferences.xml";
                // Events vary in length: a header, then len bytes of name. One read may return
                // several of them.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    };
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        session.Step(0);
        // Gradient, shape and texture change together and still make one write, which is on disk
        // by the time Step returns.
        EXPECT_EQ(writes(), 1);
    }
    ::close(watch);
    const PreferenceMap stored = ParsePreferenceXml(test::ReadFile(path));
    EXPECT_EQ(stored.at("ColorGradient_key"), PreferenceValue(std::string("7")));
    EXPECT_EQ(stored.at("BehaviorType_key"), PreferenceValue(std::string("3")));
    EXPECT_EQ(stored.at("ParticleType_key"), PreferenceValue(std::string("2")));
}

} // namespace
} // namespace wp
