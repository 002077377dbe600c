// The built `wallpaper` program, run as a user runs it: arguments in, exit code, standard
// output and standard error out. Only the program's path is known here.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Spawns the built program once per case and compares its exit code, standard output and standard
// error with what the case expects. RunWallpaper starts the process and collects a Result;
// Simulate calls it with the `simulate` command and parses standard output as JSON, from which
// ComponentOf and TrailKeys pick the parts the tests compare. A test writes its event, preference
// and scene files into a TempDir and passes their paths as arguments. Runs share no folders of
// their own: a change seen in one dump comes from that run's arguments and files, so tests compare
// the dumps of separate runs.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A folder that lives as long as the object. The process id keeps test processes running side by
// side apart and the counter keeps folders within one process apart: process 4242 makes
// wp-e2e-4242-0, then wp-e2e-4242-1.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("wp-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a killed run may have left a folder of this name. Its old
        // files would show up in the test that lists its directory.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The overload taking an error code does not throw for a file that cannot be removed; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would hold the same path, and whichever object died first would delete the folder
    // under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is handed to a program that reads it. The name may hold a subfolder, as in
    // "scene/climb.json", but that folder must exist already, since a file stream makes none.
    fs::path Write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return path_ / name;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Copies the whole file, zero bytes included, which the PNG checks need. A file that cannot be
// opened gives an empty string and no error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Result {
    // Stays -1 when the program could not be started or was ended by a signal. Exit statuses run
    // from 0 to 255, so -1 equals no code a test expects.
    int code = -1;
    std::string out, err;
};

// Environment variables to set, or with nullopt to take away, for one run.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs the program with its output in files (no pipe to fill up) and configuration and
// runtime folders of its own, so the user's settings and running wallpapers are never in reach.
Result RunWallpaper(const std::vector<std::string>& args, const EnvChanges& changes = {}) {
    // Must outlive the child process and the reading of its output; the folder goes when this
    // function returns, after both files have been copied into the Result.
    const TempDir io;
    const std::string outPath = (io.path() / "out").string();
    const std::string errPath = (io.path() / "err").string();
    // Named but not created, so the program starts with a configuration home that does not exist
    // yet, and therefore with no stored preferences.
    const std::string config = (io.path() / "config").string();
    const fs::path runtimeDir = io.path() / "runtime";
    fs::create_directory(runtimeDir);
    // The XDG base directory specification wants the runtime directory open to its owner alone,
    // while create_directory leaves the mode to the umask: with 022 it would be 0755.
    fs::permissions(runtimeDir, fs::perms::owner_all);
    const std::string runtime = runtimeDir.string();

    // The first entry serves both as argv[0] and as the path to start. The vector must be complete
    // before pointers into its strings are taken below, since a later insertion could move the
    // strings and leave those pointers dangling.
    std::vector<std::string> argStore{WP_WALLPAPER_PROGRAM};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The private folders go in first and the caller's changes after them, so a caller can replace
    // or remove even these two. The display test does so with XDG_RUNTIME_DIR.
    EnvChanges env{{"XDG_CONFIG_HOME", config}, {"XDG_RUNTIME_DIR", runtime}};
    for (const auto& [name, value] : changes)
        env[name] = value;
    std::vector<std::string> envStore;
    for (const auto& [name, value] : env) {
        if (value)
            envStore.push_back(name + "=" + *value);
    }
    // Inherited variables are copied unless env names them. This also does the unsetting: with
    // DISPLAY mapped to nullopt, the loop above adds nothing for it and this one skips the
    // inherited entry, so the child has no DISPLAY at all.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string name(entry.substr(0, entry.find('=')));
        if (env.count(name) == 0)
            envStore.emplace_back(entry);
    }
    // Like argv, this points into strings owned by another vector, so envStore must not change
    // from here until the spawn.
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A read from standard input meets the end of the file at once, so the program cannot sit
    // waiting on the terminal of whoever runs the tests.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, and it does not search PATH,
    // so argv[0] has to be a usable path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Result r;
    if (spawned != 0) {
        r.err = "cannot start " + argStore[0];
        return r;
    }
    int status = 0;
    // Waiting comes before reading the files, as they are complete once the program has ended.
    // Death by a signal makes WIFEXITED false and leaves the code at -1, while the output written
    // up to then is still collected for the failure message.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// Runs `simulate` and returns its dump; a failed run fails the test.
Json Simulate(std::vector<std::string> args) {
    args.insert(args.begin(), "simulate");
    const Result r = RunWallpaper(args);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works in void functions
    // alone. Parsing therefore goes ahead after a failed run too; empty output then lands in the
    // catch below and adds a second failure.
    EXPECT_EQ(r.code, 0) << r.err;
    try {
        return Json::parse(r.out);
    } catch (const Json::parse_error& e) {
        ADD_FAILURE() << "not JSON: " << e.what();
        return Json::object();
    }
}

// Searches the objects in dump order and returns the first component of the given type. The result
// is a reference into the dump, so the dump must be a variable that outlives it; passing the
// temporary from Simulate directly would leave the reference dangling.
const Json& ComponentOf(const Json& dump, const std::string& type) {
    for (const Json& object : dump["objects"]) {
        for (const Json& c : object["components"]) {
            if (c["type"] == type)
                return c;
        }
    }
    // Static because a reference to it is returned: a plain local would be gone by the time the
    // caller looks at it.
    static const Json none;
    ADD_FAILURE() << "no " << type << " in the dump";
    return none;
}

// Colour keys of the first emitter's trail, which the tests compare between dumps to see whether
// the gradient changed. The reference points into the dump, and at(0) throws when the dump has no
// emitters.
const Json& TrailKeys(const Json& dump) {
    return dump["emitters"].at(0)["trailColorOverLifetime"]["gradient"]["colorKeys"];
}

// Puts the entries between the map tags unchanged, so a caller supplies the indentation and the
// newline of each entry and escapes any special characters itself.
std::string PrefsXml(const std::string& entries) {
    return "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n" + entries +
           "</map>\n";
}

TEST(WallpaperProgramTest, SimulateDumpsTheStateWithEveryFieldUnderItsOwnName) {
    const Json dump = Simulate({"--frames", "10", "--dump", "-"});
    EXPECT_EQ(dump["frameCount"], 10);
    EXPECT_TRUE(dump["time"].contains("frameTime"));
    EXPECT_EQ(dump["targetFrameRate"], 60);
    EXPECT_EQ(dump["gyroscope"]["enabled"], true);
    EXPECT_TRUE(dump["camera"].contains("orthographicSize"));
    EXPECT_TRUE(dump["camera"].contains("backgroundColor"));
    EXPECT_EQ(dump["emitters"].at(0)["trailColorOverLifetime"]["mode"], "Gradient");
    EXPECT_FALSE(TrailKeys(dump).empty());
    EXPECT_GT(dump["liveParticleCount"].get<int>(), 0);
    EXPECT_TRUE(dump["preferences"].is_object());
    EXPECT_TRUE(dump["settingsRequests"].is_array());
    EXPECT_TRUE(dump["log"].is_array());

    struct Case {
        const char* type;
        std::vector<const char*> fields;
    };
    // Field names are matched letter for letter, so spellings such as "backgoundColor" and
    // "symulationSpeed" belong to the dump's format; correcting one here alone makes the test
    // fail. This table checks that the names are present, not what they hold.
    const Case cases[] = {
        {"AndroidPreferences",
         {"fps_key", "colorGradient_key", "randomParticleTypeList_key", "randomTimer",
          "randomWallpaper", "openSettings", "cameraGyroMoveAuto", "fps", "colorGradient",
          "randomColorGradientList", "backgoundColor"}},
        {"Manager",
         {"sceneBoardV", "sceneBoard", "isVisible", "startTimer", "timeDelta", "CAM", "board",
          "sceneBounds", "shapes", "paths", "parTextures", "activeParticle", "activeGroup",
          "camera", "symulationSpeed", "minTime", "maxTime"}},
        {"SetTravelTime", {"min", "max"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Json& fields = ComponentOf(dump, c.type)["fields"];
        for (const char* field : c.fields)
            EXPECT_TRUE(fields.contains(field)) << field;
    }
    EXPECT_EQ(ComponentOf(dump, "AndroidPreferences")["fields"]["fps"], 60);
}

TEST(WallpaperProgramTest, EventsChangeTheRunningWallpaper) {
    const TempDir dir;
    // The baseline has the same frame count as the changed run below, which leaves the event file
    // as the one difference in their arguments.
    const Json before = Simulate({"--frames", "3"});

    // The value is sent as the string "12". It must come out as the number 12 in the component's
    // field and still as the string "12" in the stored preferences.
    const auto gradient = dir.Write("gradient.json", R"([{"frame": 1, "type": "preference",
        "key": "ColorGradient_key", "value": "12"}])");
    const Json changed = Simulate({"--frames", "3", "--events", gradient.string()});
    EXPECT_NE(TrailKeys(changed), TrailKeys(before));
    EXPECT_EQ(ComponentOf(changed, "AndroidPreferences")["fields"]["colorGradient"], 12);
    EXPECT_EQ(changed["preferences"]["ColorGradient_key"]["value"], "12");

    // Two taps a few frames apart are the multi-tap that opens the settings screen.
    const auto taps = dir.Write("taps.json", R"([{"frame": 1, "type": "tap", "x": 10, "y": 10},
        {"frame": 5, "type": "tap", "x": 12, "y": 11}])");
    // Frames count from 0, so 4 frames cover 0 to 3 and see the first tap alone: no request. With
    // 8 frames the tap at frame 5 arrives as well, and the two taps together must give one
    // request, not one each.
    EXPECT_EQ(Simulate({"--frames", "4", "--events", taps.string()})["settingsRequests"].size(),
              0u);
    EXPECT_EQ(Simulate({"--frames", "8", "--events", taps.string()})["settingsRequests"].size(),
              1u);
}

TEST(WallpaperProgramTest, AResetEventClearsTheStoreAndReloadsTheDefaults) {
    const TempDir dir;
    const auto prefs = dir.Write("prefs.xml", PrefsXml("    <string name=\"FPS_key\">30</string>\n"
                                                       "    <string name=\"ColorGradient_key\">12"
                                                       "</string>\n"));
    const auto reset =
        dir.Write("reset.json", R"([{"frame": 2, "type": "custom", "name": "reset"}])");
    // Shows that the file was loaded, with 30 in place of the default 60 and two stored entries.
    // Without this, the checks after the reset would also pass for a program that ignored the
    // file.
    const Json before = Simulate({"--frames", "2", "--prefs", prefs.string()});
    EXPECT_EQ(before["targetFrameRate"], 30);
    EXPECT_EQ(before["preferences"].size(), 2u);

    // The same file, run past the reset at frame 2: the frame rate returns to 60, the store is
    // empty and the gradient goes from 12 back to 0, so the trail's keys must differ too.
    const Json after =
        Simulate({"--frames", "4", "--prefs", prefs.string(), "--events", reset.string()});
    EXPECT_EQ(after["targetFrameRate"], 60);
    EXPECT_TRUE(after["preferences"].empty());
    EXPECT_EQ(ComponentOf(after, "AndroidPreferences")["fields"]["colorGradient"], 0);
    EXPECT_NE(TrailKeys(after), TrailKeys(before));
}

TEST(WallpaperProgramTest, APreferenceFileIsReadButNeverWritten) {
    const TempDir dir;
    const std::string text = PrefsXml("    <string name=\"FPS_key\">30</string>\n");
    const auto prefs = dir.Write("prefs.xml", text);
    // Covers the kinds of change that could lead to a save: setting a key the file has, adding one
    // it lacks, and clearing the store. All three fall within the 3 frames run below.
    const auto events = dir.Write("events.json", R"([
        {"frame": 0, "type": "preference", "key": "FPS_key", "value": "20"},
        {"frame": 1, "type": "preference", "key": "CameraMove_key", "value": true},
        {"frame": 2, "type": "custom", "name": "reset"}])");
    const auto written = fs::last_write_time(prefs);

    const Json dump =
        Simulate({"--frames", "3", "--prefs", prefs.string(), "--events", events.string()});
    EXPECT_TRUE(dump["preferences"].empty());
    EXPECT_EQ(ReadFile(prefs), text);
    // Equal text alone would miss a file rewritten with the same content; the modification time
    // catches that.
    EXPECT_EQ(fs::last_write_time(prefs), written);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. The comparison with the two names then also
    // catches a temporary or backup file left beside the preferences.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"events.json", "prefs.xml"}));
}

TEST(WallpaperProgramTest, BadUsageExitsWithTwoAndSaysWhy) {
    const TempDir dir;
    // Event 0 is valid and event 1 is not, so the expected message proves that events are counted
    // from 0 and that the bad one is named.
    const auto badEvents = dir.Write("bad.json", R"([{"frame": 0, "type": "visibility",
        "visible": false}, {"frame": 1, "type": "wobble"}])");
    const auto corrupt = dir.Write("corrupt.xml", "<map><int name=\"FPS_key\" value=");
    const auto huge = dir.Write("huge.json", R"({"objects": [{"name": "P", "components": [
        {"type": "ParticleSystem", "fields": {"maxParticles": 2147483647}}]}]})");
    // The folder must exist before the scene is written into it. The image sits one level above
    // the scene and really exists, so "../secret.png" has to be refused for climbing out, not for
    // being absent.
    fs::create_directories(dir.path() / "scene");
    dir.Write("secret.png", "secret");
    const auto climbing =
        dir.Write("scene/climb.json", R"({"textures": {"t": "../secret.png"}, "objects": []})");
    // Here the error is a piece of text that may stand anywhere in standard error, unlike the
    // table of command-line mistakes further down, where it must be the beginning.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"simulate", "--events", badEvents.string()},
         badEvents.string() + ": event 1: unknown type \"wobble\""},
        {{"simulate", "--bogus"}, "--bogus"},
        {{"simulate", "--prefs", (dir.path() / "none.xml").string()},
         (dir.path() / "none.xml").string() + ": cannot read"},
        {{"simulate", "--prefs", corrupt.string()}, corrupt.string() + ": "},
        {{"simulate", "--events", (dir.path() / "none.json").string()}, "cannot read"},
        {{"simulate", "--scene", (dir.path() / "none.json").string()}, "none.json"},
        {{"simulate", "--scene", huge.string()},
         huge.string() + ": /objects/0/components/0/fields/maxParticles: maxParticles "
                         "2147483647 is outside the bound of 0..100000"},
        {{"simulate", "--scene", climbing.string()},
         climbing.string() + ": /textures/t: ../secret.png: asset path ../secret.png climbs out"},
        {{"simulate", "--frames", "many"}, "--frames"},
        {{"simulate", "--size", "1080"}, "WIDTHxHEIGHT"},
        {{"simulate", "--clock", "noon"}, "--clock noon"},
        {{"simulate", "--seed", "-1"}, "--seed"},
        {{"run", "--seed", "-1"}, "--seed"},
        {{"no-such-command"}, "no-such-command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = RunWallpaper(c.args);
        EXPECT_EQ(r.code, 2);
        // Standard output stays empty on bad usage, so a caller piping the dump onward gets
        // nothing to mistake for one. A failure shows at most 200 characters, as a whole dump
        // would bury the message.
        EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// With no display to reach, every line said is the program's own, naming the command, and
// none comes from the libraries it would have shown the wallpaper with.
TEST(WallpaperProgramTest, WithoutADisplayEveryLineIsOurs) {
    struct Case {
        std::vector<std::string> args;
        std::string waylandDisplay; // empty: unset
        std::string prefix;
        std::string says;
    };
    // For a plain run, a display name that leads nowhere must read the same as no display at all.
    // With --desktop, and for outputs, the message names the compositor asked for and goes on to
    // XDG_RUNTIME_DIR, which is unset in all of these cases.
    const Case cases[] = {
        {{"run"}, "", "wallpaper run: ", "no display to show the wallpaper on"},
        {{"run"}, "wayland-none", "wallpaper run: ", "no display to show the wallpaper on"},
        {{"run", "--desktop"}, "wayland-none", "wallpaper run: ",
         "cannot connect to the Wayland compositor wayland-none: XDG_RUNTIME_DIR"},
        {{"outputs"}, "wayland-none", "wallpaper outputs: ",
         "cannot connect to the Wayland compositor wayland-none: XDG_RUNTIME_DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + " " + c.waylandDisplay);
        // Removes the display variables of the session the tests run in, so that a developer's
        // desktop is not found by accident. The XDG_RUNTIME_DIR entry also overrides the private
        // folder RunWallpaper would otherwise provide.
        EnvChanges env{{"XDG_RUNTIME_DIR", std::nullopt}, {"DISPLAY", std::nullopt},
                       {"WAYLAND_SOCKET", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt}};
        if (!c.waylandDisplay.empty())
            env["WAYLAND_DISPLAY"] = c.waylandDisplay;
        const Result r = RunWallpaper(c.args, env);
        EXPECT_EQ(r.code, 1);
        ASSERT_FALSE(r.err.empty());
        // rfind with position 0 can match at the very start alone, so a result of 0 means "starts
        // with".
        EXPECT_EQ(r.err.rfind(c.prefix + c.says, 0), 0u) << r.err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
    }
}

TEST(WallpaperProgramTest, MistakesOnTheCommandLineSayWhatToGiveInstead) {
    const TempDir dir;
    const std::string d = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err; // how the one line on standard error starts; mostly all of it
    };
    // The codes follow a pattern: 2 when the arguments are refused, which includes a directory
    // given as an input file and an output whose folder is missing; 1 when the arguments are
    // accepted but the output cannot be written, as with a directory given to --dump or --sheet,
    // or a file under /proc.
    const Case cases[] = {
        {{"rnu"}, 2, "wallpaper: unknown command \"rnu\"; did you mean run?"},
        {{"simualte"}, 2, "wallpaper: unknown command \"simualte\"; did you mean simulate?"},
        {{"xyzzy"},
         2,
         "wallpaper: unknown command \"xyzzy\"; the commands are run, ctl, outputs, render, "
         "simulate, prefs, gradients or autostart"},
        {{"rendr", "--out", "x.png"},
         2,
         "wallpaper: unknown command \"rendr\"; did you mean render?"},
        {{"stop"}, 2, "wallpaper: unknown command \"stop\"; did you mean `wallpaper ctl stop`?"},
        {{"status", "--output", "HDMI-1"},
         2,
         "wallpaper: unknown command \"status\"; did you mean `wallpaper ctl status`?"},
        {{"pause"}, 2, "wallpaper: unknown command \"pause\"; did you mean `wallpaper ctl pause`?"},
        {{"settings"},
         2,
         "wallpaper: unknown command \"settings\"; did you mean `wallpaper ctl settings` (the "
         "running wallpaper's) or `wallpaper run --settings`?"},
        {{"config"}, 2, "wallpaper: unknown command \"config\"; did you mean `wallpaper prefs`?"},
        {{"--sedd", "3"}, 2, "wallpaper: unknown option --sedd; did you mean --seed?"},
        {{"simulate", "--fraems", "3"},
         2,
         "wallpaper simulate: unknown option --fraems; did you mean --frames?"},
        {{"simulate", "--fraems=3"},
         2,
         "wallpaper simulate: unknown option --fraems; did you mean --frames?"},
        {{"simulate", "--bogus"},
         2,
         "wallpaper simulate: unknown option --bogus; see `wallpaper simulate --help`"},
        {{"simulate", "extra"},
         2,
         "wallpaper simulate: unexpected argument \"extra\"; see `wallpaper simulate --help`"},
        {{"prefs", "sett", "FPS_key", "30"},
         2,
         "wallpaper prefs: unknown command \"sett\"; did you mean set?"},
        {{"prefs", "list", "--al"}, 2, "wallpaper prefs: unknown option --al; did you mean --all?"},
        {{"simulate", "--size", "0x3"},
         2,
         "wallpaper simulate: --size: size \"0x3\": give WIDTHxHEIGHT in pixels, each from 1 to "
         "16384, e.g. 1080x1920"},
        {{"ctl", "status", "--timeout", "-5"},
         2,
         "wallpaper ctl: --timeout -5: give a number of seconds from 0 to 3600"},
        {{"simulate", "--out", "a.png"},
         2,
         "wallpaper simulate: unknown option --out (render has it); see `wallpaper simulate "
         "--help`"},
        {{"ctl", "paus"}, 2, "wallpaper ctl: unknown command \"paus\"; did you mean pause?"},
        {{"autostart", "of"},
         2,
         "wallpaper autostart: ACTION: unknown action \"of\"; did you mean off?"},
        {{"prefs"},
         2,
         "wallpaper prefs: give a command: list, get, set, unset or path; see `wallpaper prefs "
         "--help`"},
        {{"render"}, 2, "wallpaper render: --out is required"},
        {{"simulate", "--seed", "-1"},
         2,
         "wallpaper simulate: --seed -1: give a whole number, 0 or more"},
        {{"simulate", "--seed", "99999999999999999999"},
         2,
         "wallpaper simulate: --seed 99999999999999999999: too large; give a whole number from 0 "
         "to 18446744073709551615"},
        {{"run", "--seed", "x"}, 2, "wallpaper run: --seed x: give a whole number, 0 or more"},
        {{"simulate", "--frames", "1e99"},
         2,
         "wallpaper simulate: --frames 1e99: give a whole number, 0 or more"},
        {{"render", "--out", "a.png", "--frames", "0"},
         2,
         "wallpaper render: --frames 0: give a whole number, 1 or more"},
        {{"simulate", "--dt", "1/60"},
         2,
         "wallpaper simulate: --dt 1/60: give a number of seconds above 0"},
        {{"render", "--out", "a.png", "--warmup", "-2"},
         2,
         "wallpaper render: --warmup -2: give a number of seconds from 0 to 3600"},
        {{"gradients", "--export", "41"},
         2,
         "wallpaper gradients: --export 41: give a whole number from 0 to 40"},
        {{"simulate", "--prefs", d},
         2,
         "wallpaper simulate: --prefs: " + d + " is a directory, not a file"},
        {{"render", "--out", d + "/a.png", "--prefs", d},
         2,
         "wallpaper render: --prefs: " + d + " is a directory, not a file"},
        {{"simulate", "--scene", d},
         2,
         "wallpaper simulate: --scene: " + d + " is a directory, not a file"},
        {{"simulate", "--events", d},
         2,
         "wallpaper simulate: --events: " + d + " is a directory, not a file"},
        {{"run", "--prefs", d + "/none/p.xml"},
         2,
         "wallpaper run: --prefs: " + d + "/none/p.xml: the directory " + d +
             "/none does not exist"},
        {{"run", "--prefs", d}, 2, "wallpaper run: --prefs: " + d + " is a directory, not a file"},
        {{"simulate", "--dump", d},
         1,
         "wallpaper simulate: cannot write the dump: " + d + " is a directory, not a file"},
        {{"simulate", "--dump", "/proc/wp-dump.json"},
         1,
         "wallpaper simulate: cannot write the dump: cannot write /proc/wp-dump.json: No such file "
         "or directory"},
        {{"render", "--out", "/proc/wp-shot.png"},
         1,
         "wallpaper render: --out: cannot write /proc/wp-shot.png: No such file or directory"},
        // One rule for folders: an output is made where it is named, never its folder.
        {{"render", "--out", d + "/none/clip.mp4"},
         2,
         "wallpaper render: --out: " + d + "/none/clip.mp4: the directory " + d +
             "/none does not exist"},
        {{"render", "--out", d + "/none/x.png"},
         2,
         "wallpaper render: --out: " + d + "/none/x.png: the directory " + d +
             "/none does not exist"},
        {{"render", "--out", d + "/none/frames/"},
         2,
         "wallpaper render: --out: " + d + "/none/frames: the directory " + d +
             "/none does not exist"},
        {{"prefs", "--prefs", d + "/none/p.xml", "set", "FPS_key", "30"},
         2,
         "wallpaper prefs: --prefs: " + d + "/none/p.xml: the directory " + d +
             "/none does not exist"},
        {{"simulate", "--frames", "1", "--dump", d + "/none/s.json"},
         2,
         "wallpaper simulate: --dump: " + d + "/none/s.json: the directory " + d +
             "/none does not exist"},
        {{"gradients", "--sheet", d + "/none/g.png"},
         2,
         "wallpaper gradients: --sheet: " + d + "/none/g.png: the directory " + d +
             "/none does not exist"},
        {{"render", "--out"},
         2,
         "wallpaper render: --out needs a value: give --out FILE.png|DIR/|FILE.mp4"},
        {{"ctl", "--output"}, 2, "wallpaper ctl: --output needs a value: give --output NAME"},
        {{"ctl"},
         2,
         "wallpaper ctl: give a command: pause, resume, toggle, next, settings, reload, stop, "
         "status or quality; see `wallpaper ctl --help`"},
        {{"gradients", "--sheet", d},
         1,
         "wallpaper gradients: " + d + " is a directory, not a file"},
    };
    for (const Case& c : cases) {
        // Prints the full argument list, since many cases end in the same directory and the last
        // argument would not tell them apart.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = RunWallpaper(c.args);
        EXPECT_EQ(r.code, c.code);
        // Cuts standard error to the length of the expected text, so a case may give just the
        // beginning. Output shorter than that is compared whole and simply differs. The newline
        // count below then holds whatever follows to the same single line.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
    }
    // Nothing was made on the way: no directory for the preference file, no output.
    EXPECT_FALSE(fs::exists(dir.path() / "none"));
    EXPECT_FALSE(fs::exists("/proc/wp-shot.png"));
}

// The program ends as soon as its render is written: what it says and every file it wrote
// must be whole by then.
TEST(WallpaperProgramTest, RenderEndsWithEveryFileWholeAndTheSummarySaid) {
    const TempDir d;
    struct Case {
        std::string out;
        std::string frames;
        std::vector<fs::path> files;
        std::string summary;
    };
    // The trailing slash asks for a folder of numbered frames instead of one file. The test does
    // not create the folder; its parent exists, which is what the program needs to make it.
    const std::string dir = (d.path() / "frames").string() + "/";
    // A single PNG is one file however many frames are rendered: 2 frames here give one image. The
    // folder gets one file per frame, numbered from 0 with five digits, so 3 frames end at
    // frame-00002.png.
    const Case cases[] = {
        {(d.path() / "a.png").string(),
         "2",
         {d.path() / "a.png"},
         "wallpaper render: 2 frames of 48x64; wrote " + (d.path() / "a.png").string() + "\n"},
        {dir,
         "3",
         {dir + "frame-00000.png", dir + "frame-00001.png", dir + "frame-00002.png"},
         "wallpaper render: 3 frames of 48x64; wrote 3 frames to " + dir + "\n"},
    };
    const std::string pngStart = "\x89PNG\r\n\x1a\n";
    // A PNG's closing chunk: 4 length bytes, the 4 letters IEND and a 4-byte checksum, 12 in all.
    // The length has to be passed because the text begins with zero bytes, at which a string built
    // from the literal alone would stop, leaving it empty and the check below meaningless.
    const std::string pngEnd = std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Result r = RunWallpaper(
            {"render", "--out", c.out, "--frames", c.frames, "--size", "48x64", "--warmup", "1"});
        // Rendering needs a headless OpenGL ES context, which some machines lack. That one message
        // skips the test; any other failure with code 1 still fails it.
        if (r.code == 1 && r.err.find("no headless OpenGL ES") != std::string::npos)
            GTEST_SKIP() << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.summary);
        for (const fs::path& file : c.files) {
            SCOPED_TRACE(file.string());
            const std::string bytes = ReadFile(file);
            // ASSERT, because the subtraction below is unsigned: for a 5-byte file, 5 - 12 would
            // wrap to a huge position and substr would throw. Past this line a file has more than
            // 8 + 12 = 20 bytes.
            ASSERT_GT(bytes.size(), pngStart.size() + pngEnd.size());
            EXPECT_EQ(bytes.substr(0, pngStart.size()), pngStart);
            EXPECT_EQ(bytes.substr(bytes.size() - pngEnd.size()), pngEnd);
        }
    }
}

// Help that was asked for is a success: exit code 0 and the text on standard output, where bad
// usage gives 2 and writes to standard error.
TEST(WallpaperProgramTest, HelpSucceedsAndSaysRunsAreReproducible) {
    const Result top = RunWallpaper({"--help"});
    EXPECT_EQ(top.code, 0);
    EXPECT_NE(top.out.find("simulate"), std::string::npos);
    const Result help = RunWallpaper({"simulate", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("reproducible"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--no-gyroscope"), std::string::npos);
}

} // namespace
