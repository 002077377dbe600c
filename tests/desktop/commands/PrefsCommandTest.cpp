/*
 * Drives the prefs command on an XML file in a temporary folder and checks three things together:
 * the exit code, the two streams, and what the file then holds. Most tests go through Run, which
 * fills a request and captures the output, while Stored parses the file directly so that a write
 * is not judged by the command's own reading. Code 2 stands for a request that is refused and 1
 * for a file that cannot be parsed or locked. The last two tests tie the key table to the settings
 * component's reads and to the commands document.
 */
#include "desktop/commands/PrefsCommand.h"

#include "platform/engine/Engine.h"
#include "platform/host/MemoryPreferenceStore.h"
#include "platform/host/WallpaperHost.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceTestDir.h"
#include "prefs/PreferenceXml.h"
#include "settings/AndroidPreferences.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace wp {
namespace {

using test::ReadFile;
using Action = PrefsRequest::Action;

struct Result {
    int code = -1;
    std::string out, err;
};

// Google Test builds a new fixture for each test, so a test starts in its own folder with no
// preference file until it writes one.
class PrefsCommandTest : public ::testing::Test {
protected:
    // The defaults describe a plain request: no explicit kind, no force, no listing of defaults.
    // Tests that need the lock timeout build their own request, since Run has no parameter for it.
    Result Run(Action action, std::string key = {}, std::string value = {},
               std::optional<PreferenceKind> kind = std::nullopt, bool force = false,
               bool all = false) {
        PrefsRequest request;
        request.action = action;
        request.file = file;
        request.key = std::move(key);
        request.value = std::move(value);
        request.kind = kind;
        request.force = force;
        request.all = all;
        std::ostringstream out, err;
        Result r;
        r.code = RunPrefsCommand(request, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    Result Set(std::string key, std::string value) {
        return Run(Action::Set, std::move(key), std::move(value));
    }
    Result Get(std::string key) { return Run(Action::Get, std::move(key)); }
    // Parses the file anew on each call, so it shows what is on disk now. It needs an existing
    // file, so tests that expect none check for its existence instead.
    PreferenceMap Stored() const { return ParsePreferenceXml(ReadFile(file)); }

    // Must stay declared before file: members are initialised in declaration order, and the
    // initialiser of file calls dir.path().
    test::PreferenceTestDir dir;
    // A file the user names: its folder must exist, only the default one is ever made.
    std::filesystem::path file = [this] {
        std::filesystem::create_directories(dir.path() / "sub");
        return dir.path() / "sub" / "preferences.xml";
    }();
};

TEST_F(PrefsCommandTest, SetThenGetRoundTripsEveryKind) {
    struct Case {
        const char* key;
        const char* typed;
        PreferenceValue stored;
        const char* printed;
    };
    // The numeric and list settings are stored as strings, switches as bool and colours as a
    // signed 32-bit integer. Decimals are normalised, so " +007" with a tab becomes "7" and "-0"
    // becomes "0", while list text keeps its inner space. Six hex digits get full alpha: #102030
    // becomes 0xFF102030, which is -15720400. Eight digits carry their own alpha, as in
    // 0x80FF0000.
    const Case cases[] = {
        {"FPS_key", "30", std::string("30"), "30"},
        {"FPS_key", " +007\t", std::string("7"), "7"}, // the wallpaper's own decimal rule
        {"RandomTimer_key", "2147483647", std::string("2147483647"), "2147483647"},
        {"GyroPower_key", "4", std::string("4"), "4"},
        {"ColorGradient_key", "40", std::string("40"), "40"},
        {"ColorGradient_key", "-0", std::string("0"), "0"},
        {"OpenSettings_key", "false", false, "false"},
        {"RandomBehavior_key", "true", true, "true"},
        {"BackgroundColor_key", "#102030", -15720400, "-15720400"},
        {"BackgroundColor_key", "a0b0c0", static_cast<std::int32_t>(0xFFA0B0C0u), "-6246208"},
        {"BackgroundColor_key", "0x80FF0000", -2130771968, "-2130771968"},
        {"BackgroundColor_key", "-16777216", -16777216, "-16777216"},
        {"BackgroundColor_key", "+1193046", 1193046, "1193046"}, // a signed decimal, not hex
        {"RandomBehaviorList_key", "2, 5,11", std::string("2, 5,11"), "2, 5,11"},
        {"RandomColorGradientList_key", "7", std::string("7"), "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.typed + "\"");
        const Result set = Set(c.key, c.typed);
        ASSERT_EQ(set.code, 0) << set.err;
        // Compares the variant as a whole, so the stored type counts as well as the value: the
        // string "30" would not equal the integer 30.
        EXPECT_EQ(Stored().at(c.key), c.stored);
        const Result get = Get(c.key);
        EXPECT_EQ(get.code, 0);
        EXPECT_EQ(get.out, std::string(c.printed) + "\n");
        EXPECT_EQ(get.err, "");
    }
}

TEST_F(PrefsCommandTest, BadValueExitsTwoWithTheReasonAndLeavesTheFileByteIdentical) {
    ASSERT_EQ(Set("FPS_key", "30").code, 0);
    ASSERT_EQ(Set("BackgroundColor_key", "#102030").code, 0);
    // Two settings are stored first, so the byte comparison would also show a refused write that
    // dropped or reordered an entry it was not asked about.
    const std::string before = ReadFile(file);
    struct Case {
        const char* key;
        const char* typed;
        const char* reason;
    };
    // The 32-bit limit is checked just past its edge with 2147483648. List entries are counted
    // from 1 and an empty one is an error: "1,,2" fails at entry 2, "3," fails at the empty entry
    // 2 after the comma, and an empty list fails at entry 1.
    const Case cases[] = {
        {"FPS_key", "sixty", "not a decimal integer"},
        {"FPS_key", "2147483648", "within 32 bits"},
        {"FPS_key", "", "not a decimal integer"},
        {"FPS_key", "1.5", "not a decimal integer"},
        {"OpenSettings_key", "yes", "true or false"},
        {"OpenSettings_key", "True", "true or false"},
        {"BackgroundColor_key", "#12345", "not a colour"},
        {"BackgroundColor_key", "0x123", "not a colour"},
        {"BackgroundColor_key", "zz0000", "not a colour"},
        {"BackgroundColor_key", "4294967295", "not a colour"},
        {"RandomBehaviorList_key", "1,,2", "entry 2"},
        {"RandomBehaviorList_key", "1;2", "entry 1"},
        {"RandomBehaviorList_key", "", "entry 1"},
        {"RandomBehaviorList_key", "3,", "entry 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.typed + "\"");
        const Result r = Set(c.key, c.typed);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(file), before);
    }
}

TEST_F(PrefsCommandTest, ValueOutsideItsRangeExitsTwoWithTheRangeUnlessForced) {
    ASSERT_EQ(Set("FPS_key", "30").code, 0);
    const std::string before = ReadFile(file);
    struct Case {
        const char* key;
        const char* typed;
        const char* range;
        PreferenceValue forced; // what --force stores
    };
    // Most bad values sit one step outside their limit, such as 12 for a range ending at 11. Lists
    // report the first offending entry by position, so "1,12,3" names 12 as entry 2. Forcing
    // stores the typed value as it is, without clamping it to the range.
    const Case cases[] = {
        {"ColorGradient_key", "99", "ColorGradient_key takes 0 to 40, not 99", std::string("99")},
        {"ColorGradient_key", "-1", "ColorGradient_key takes 0 to 40, not -1", std::string("-1")},
        {"BehaviorType_key", "12", "BehaviorType_key takes 0 to 11, not 12", std::string("12")},
        {"GyroPower_key", "9", "GyroPower_key takes 0 to 4, not 9", std::string("9")},
        {"SimulationSpeed_key", "7", "SimulationSpeed_key takes 0 to 6, not 7", std::string("7")},
        {"FPS_key", "0", "FPS_key takes 1 to 240, not 0", std::string("0")},
        {"FPS_key", "-5", "FPS_key takes 1 to 240, not -5", std::string("-5")},
        {"RandomTimer_key", "-1", "RandomTimer_key takes 0 or more, not -1", std::string("-1")},
        {"RandomBehaviorList_key", "1,12,3",
         "RandomBehaviorList_key takes entries 0 to 11, not 12 (entry 2)", std::string("1,12,3")},
        {"RandomColorGradientList_key", "41",
         "RandomColorGradientList_key takes entries 0 to 40, not 41 (entry 1)", std::string("41")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.typed + "\"");
        Result r = Set(c.key, c.typed);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.range), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(file), before);

        // The same request with force set must now succeed, which shows that the range was the
        // only objection.
        r = Run(Action::Set, c.key, c.typed, std::nullopt, true);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Stored().at(c.key), c.forced);
        // Reading it back says it is out of range.
        r = Get(c.key);
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.err.find(c.range), std::string::npos) << r.err;
        EXPECT_NE(Run(Action::List).out.find(std::string("(") + c.range + ")"), std::string::npos);
        // Puts the file back to holding just FPS_key = 30 before the next case, which compares
        // against the bytes saved at the start. The second step is needed because some cases use
        // FPS_key itself and the unset then removes it.
        ASSERT_EQ(Run(Action::Unset, c.key).code, 0);
        ASSERT_EQ(Set("FPS_key", "30").code, 0);
    }
    // --force still checks the kind.
    EXPECT_EQ(Run(Action::Set, "GyroPower_key", "nine", std::nullopt, true).code, 2);
}

TEST_F(PrefsCommandTest, ConcurrentWritersLoseNoUpdate) {
    // Two `prefs set` loops and a running wallpaper's store (long-lived, as it rotates its
    // theme) write distinct keys into the same file at once.
    constexpr int kWrites = 300;
    // The keys, such as A0 and B0, are not in the key table, so each write needs both force and an
    // explicit kind. Each pass is a complete command run that opens, changes and rewrites the
    // file, which gives the other writers a chance to come in between.
    const auto prefsLoop = [this](const std::string& prefix) {
        int failures = 0;
        for (int i = 0; i < kWrites; ++i) {
            PrefsRequest request;
            request.action = Action::Set;
            request.file = file;
            request.key = prefix + std::to_string(i);
            request.value = std::to_string(i);
            request.force = true;
            request.kind = PreferenceKind::String;
            std::ostringstream out, err;
            failures += RunPrefsCommand(request, out, err) != 0;
        }
        return failures;
    };
    // One store object lives through all 300 edits, unlike the command, which starts afresh each
    // time. If it wrote back what it read at the start, it would wipe out keys the other processes
    // added since.
    const auto wallpaper = [this] {
        PreferenceFile store(file, [](const std::string&) {});
        int failures = 0;
        for (int i = 0; i < kWrites; ++i) {
            try {
                store.StartEditing();
                store.SetString("Theme" + std::to_string(i), std::to_string(i));
                store.SetString("ColorGradient_key", std::to_string(i % 41));
                store.FinishEditing();
            } catch (const std::exception&) {
                ++failures;
            }
        }
        return failures;
    };
    std::vector<pid_t> children;
    for (int which = 0; which < 3; ++which) {
        // Separate processes are used because the real writers are separate programs, with no
        // shared memory to hide a missing file lock.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves through _exit, so it skips destructors and exit handlers. A normal
            // return would carry on with the test in the child and tear down the fixture folder
            // that the others still use.
            const int failures = which == 2 ? wallpaper() : prefsLoop(which == 0 ? "A" : "B");
            ::_exit(failures > 0 ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        // Waiting for the three children comes before reading the file, since a count taken while
        // one still writes would be too low.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    const PreferenceMap stored = Stored();
    for (const char* prefix : {"A", "B", "Theme"}) {
        SCOPED_TRACE(prefix);
        int kept = 0;
        // Distinct keys make a lost update visible: if one writer overwrites the file from an old
        // copy, some other writer's key is gone and the count falls below 300.
        for (int i = 0; i < kWrites; ++i)
            kept += stored.count(prefix + std::to_string(i)) == 1;
        EXPECT_EQ(kept, kWrites);
    }
    // Only the store loop writes this key, so its last value is certain whatever the interleaving:
    // 299 % 41 is 12.
    EXPECT_EQ(stored.at("ColorGradient_key"), PreferenceValue(std::to_string((kWrites - 1) % 41)));
}

TEST_F(PrefsCommandTest, AWriteThatCannotGetTheLockExitsOneAndSaysSo) {
    ASSERT_EQ(Set("FPS_key", "30").code, 0);
    const std::string before = ReadFile(file);
    const std::filesystem::path lock = file.string() + PreferenceFile::kLockSuffix;
    // Opened without O_CREAT, so this also requires that the first write left the lock file in
    // place.
    const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file description, not to the process, so this one blocks the
    // command even though both run in the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    PrefsRequest request;
    request.action = Action::Set;
    request.file = file;
    request.key = "FPS_key";
    request.value = "40";
    // A short wait keeps the test quick; the command gives up after it instead of waiting for a
    // lock that is not released until the close below.
    request.lockTimeout = std::chrono::milliseconds(100);
    std::ostringstream out, err;
    EXPECT_EQ(RunPrefsCommand(request, out, err), 1);
    EXPECT_NE(err.str().find("another program has held its lock"), std::string::npos) << err.str();
    EXPECT_EQ(ReadFile(file), before);
    ::close(held);
    // Closing the only descriptor released the lock, so the identical request now goes through.
    EXPECT_EQ(RunPrefsCommand(request, out, err), 0);
}

TEST_F(PrefsCommandTest, AWriteWhoseLastGoodCopyCannotBeKeptStandsAndSaysSo) {
    // As on a nearly full disk: the file is written, its copy is not; a user must hear that
    // the copy fell behind rather than find out when it is needed.
    ASSERT_EQ(Set("FPS_key", "30").code, 0);
    const std::filesystem::path copy = file.string() + PreferenceFile::kLastGoodSuffix;
    // The first write made a regular file here, and it has to go before a directory can take its
    // name. Renaming a file onto a directory fails, even for a user with full rights, so the
    // failure does not depend on permissions.
    std::filesystem::remove(copy);
    std::filesystem::create_directory(copy); // the copy cannot be renamed into place
    const Result r = Set("FPS_key", "40");
    // Success is right here because the setting itself was stored; the missing copy is reported on
    // the error stream only.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(std::get<std::string>(Stored().at("FPS_key")), "40");
    EXPECT_NE(r.err.find("wallpaper prefs: preference file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("its last good copy " + copy.string() + " was not"), std::string::npos)
        << r.err;
}

TEST_F(PrefsCommandTest, UnknownKeyIsRefusedUnlessForcedWithAKind) {
    // Key names are case sensitive, and a near miss gets a suggestion. The existence checks make
    // sure that a refused write does not leave a new, empty preference file behind.
    Result r = Set("fps_key", "30");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("did you mean FPS_key?"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));

    // Force alone is not enough for a key outside the table, because nothing then says which type
    // to store.
    r = Run(Action::Set, "Other_key", "5", std::nullopt, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--kind"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));

    r = Get("Other_key");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown key"), std::string::npos);

    ASSERT_EQ(Run(Action::Set, "Other_key", "5", PreferenceKind::Int, true).code, 0);
    // String values are kept exactly, outer spaces included, whereas decimal input has its blanks
    // trimmed.
    ASSERT_EQ(Run(Action::Set, "Note_key", " a, b ", PreferenceKind::String, true).code, 0);
    EXPECT_EQ(Stored().at("Other_key"), PreferenceValue(std::int32_t{5}));
    EXPECT_EQ(Stored().at("Note_key"), PreferenceValue(std::string(" a, b ")));
    EXPECT_EQ(Get("Other_key").out, "5\n");
}

TEST_F(PrefsCommandTest, AnotherKindForAKnownKeyNeedsForceAndIsReportedOnRead) {
    Result r = Run(Action::Set, "FPS_key", "60", PreferenceKind::Int);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("FPS_key is a decimal key"), std::string::npos) << r.err;

    // The forced integer is stored and printed back, yet the wallpaper expects a string for this
    // key and falls back to 60. The warning on the error stream tells the user that the printed 30
    // has no effect.
    ASSERT_EQ(Run(Action::Set, "FPS_key", "30", PreferenceKind::Int, true).code, 0);
    EXPECT_EQ(Stored().at("FPS_key"), PreferenceValue(std::int32_t{30}));
    r = Get("FPS_key");
    EXPECT_EQ(r.out, "30\n");
    EXPECT_NE(r.err.find("uses its default 60"), std::string::npos) << r.err;
}

TEST_F(PrefsCommandTest, GetOfAKnownKeyWithoutValuePrintsItsDefaultAndSaysSo) {
    const Result r = Get("BackgroundColor_key");
    EXPECT_EQ(r.code, 0);
    // The default goes to the output stream and the remark about it to the error stream, so a
    // script still reads a plain value. -16777182 is 0xFF000022, a dark blue.
    EXPECT_EQ(r.out, "-16777182\n");
    EXPECT_NE(r.err.find("default"), std::string::npos);
    EXPECT_EQ(Get("RandomParticleTypeList_key").out, "0,1,2,3\n");
    EXPECT_EQ(Get("OpenSettings_key").out, "true\n");
    EXPECT_FALSE(std::filesystem::exists(file)); // reading never creates the file
}

TEST_F(PrefsCommandTest, ListWithoutAFileSaysThereIsNoneAndWhereItWouldBe) {
    Result r = Run(Action::List);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    // The full message is compared because it tells a new user where the file would be and how to
    // make it. Having no file is not an error, so the code stays 0.
    EXPECT_EQ(r.err, "wallpaper prefs: no preference file yet at " + file.string() +
                         " (the settings screen or `wallpaper prefs set` makes it); `wallpaper "
                         "prefs list --all` shows the defaults\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    // --all lists the defaults without a word of that.
    r = Run(Action::List, {}, {}, std::nullopt, false, true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("FPS_key"), std::string::npos);
}

TEST_F(PrefsCommandTest, ListShowsStoredKeysAndAllAddsEveryDefault) {
    ASSERT_EQ(Set("BackgroundColor_key", "#102030").code, 0);
    ASSERT_EQ(Run(Action::Set, "Zeta_key", "x", PreferenceKind::String, true).code, 0);

    Result r = Run(Action::List);
    EXPECT_EQ(r.code, 0);
    // Colours are shown twice, as the stored integer and as hex. The columns line up on the
    // longest key name, so a longer key would change the padding in both rows.
    EXPECT_EQ(r.out, "BackgroundColor_key  color   -15720400 (#102030)\n"
                     "Zeta_key             string  x\n");

    r = Run(Action::List, {}, {}, std::nullopt, false, true);
    EXPECT_EQ(r.code, 0);
    std::istringstream lines(r.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    // 21 keys of the wallpaper in load order, the desktop's 3, then the unknown one.
    ASSERT_EQ(rows.size(), 25u);
    // rfind with position 0 tests for a prefix. The space after the name makes sure the whole
    // first column is FPS_key.
    EXPECT_EQ(rows.front().rfind("FPS_key ", 0), 0u);
    EXPECT_NE(rows.front().find("decimal"), std::string::npos);
    EXPECT_NE(rows.front().find("(default: 60)"), std::string::npos);
    // Row 14, counted from 0, is the place of BackgroundColor_key in the load order, and it must
    // show the stored value instead of the default.
    EXPECT_NE(rows[14].find("-15720400 (#102030)"), std::string::npos) << rows[14];
    EXPECT_EQ(rows.back().rfind("Zeta_key ", 0), 0u);
}

TEST_F(PrefsCommandTest, UnsetRemovesOnlyThatKey) {
    ASSERT_EQ(Set("FPS_key", "30").code, 0);
    ASSERT_EQ(Set("ColorGradient_key", "12").code, 0);
    EXPECT_EQ(Run(Action::Unset, "FPS_key").code, 0);
    const PreferenceMap stored = Stored();
    EXPECT_EQ(stored.count("FPS_key"), 0u);
    EXPECT_EQ(stored.at("ColorGradient_key"), PreferenceValue(std::string("12")));

    // Removing a known key that is not stored is harmless and succeeds with a remark, but an
    // unknown key that is not stored is refused with code 2, since it is probably a typing
    // mistake.
    const Result again = Run(Action::Unset, "FPS_key");
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.err.find("nothing to remove"), std::string::npos);
    EXPECT_EQ(Run(Action::Unset, "Never_key").code, 2);
}

TEST_F(PrefsCommandTest, PathPrintsTheFile) {
    const Result r = Run(Action::Path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, file.string() + "\n");
}

TEST_F(PrefsCommandTest, FileThatDoesNotParseIsReportedAndLeftAlone) {
    std::filesystem::create_directories(file.parent_path());
    const std::string broken = "<map><string name=\"FPS_key\">30</map>";
    test::WriteFileInPlace(file, broken);
    for (const Action action : {Action::List, Action::Set, Action::Unset}) {
        const Result r = Run(action, "FPS_key", "20");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(file), broken);
    // Counts the entries of the folder: exactly one means that no lock file, backup or temporary
    // file was added by the three refused commands.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator{}),
              1); // not moved aside, nothing beside it
}

// A store that remembers which read the settings component made for each key, with which
// default, in which order.
class RecordingStore : public MemoryPreferenceStore {
public:
    // Holds the defaults as variants, so the type of each read is kept together with its value: a
    // GetBool leaves a bool and a GetInt an integer.
    std::vector<std::pair<std::string, PreferenceValue>> reads;

    std::string GetString(const std::string& key, const std::string& defaultValue) override {
        // Recorded before the call is passed on, so the list keeps the order in which the reads
        // were asked for.
        reads.emplace_back(key, defaultValue);
        return MemoryPreferenceStore::GetString(key, defaultValue);
    }
    bool GetBool(const std::string& key, bool defaultValue) override {
        reads.emplace_back(key, defaultValue);
        return MemoryPreferenceStore::GetBool(key, defaultValue);
    }
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) override {
        reads.emplace_back(key, defaultValue);
        return MemoryPreferenceStore::GetInt(key, defaultValue);
    }
};

TEST_F(PrefsCommandTest, KeyTableMatchesWhatTheSettingsComponentLoads) {
    Engine engine;
    auto store = std::make_shared<RecordingStore>();
    // The store has to be in place before instance() is called below, since the reads being
    // recorded happen during that call.
    engine.host().SetPreferences(store);
    try {
        AndroidPreferences::instance();
    } catch (const std::exception&) {
        // The manager's start-up needs a scene; every read has happened by then.
    }
    // The wallpaper's keys first, in its load order; after them the desktop host's own,
    // which the settings component never reads.
    const auto keys = PreferenceKeys();
    // The three extra keys are the desktop's own. An assertion is used because the indexing below
    // relies on these sizes.
    ASSERT_EQ(store->reads.size() + 3, keys.size());
    EXPECT_EQ(keys[keys.size() - 3].name, "DesktopOnBattery_key");
    EXPECT_EQ(keys[keys.size() - 2].name, "DesktopBatteryFPS_key");
    EXPECT_EQ(keys[keys.size() - 1].name, "DesktopQuality_key");
    for (std::size_t i = 0; i < store->reads.size(); ++i) {
        SCOPED_TRACE(keys[i].name);
        // Compares name, default and type at the same index, so adding, dropping or moving a read
        // in the settings component fails here until the key table follows.
        EXPECT_EQ(store->reads[i].first, keys[i].name);
        EXPECT_EQ(store->reads[i].second, keys[i].defaultValue);
        EXPECT_TRUE(HoldsPreferenceKind(store->reads[i].second, keys[i].kind));
    }
}

TEST_F(PrefsCommandTest, CommandsDocKeyTableStatesEveryKeysKindAndRange) {
    // docs/commands.md's row for each key: | `KEY` | kind | default | range | setting |
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream readme(ReadFile(WP_COMMANDS_DOC));
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| `", 0) != 0)
            continue;
        std::vector<std::string> cells;
        // Dropping the leading bar means that the first cell is the key and not an empty string.
        // The closing bar adds no sixth cell, because getline finds nothing after it. Each cell
        // must have one space on either side, which the next step cuts off: " decimal " becomes
        // "decimal".
        std::istringstream cellText(line.substr(1));
        for (std::string cell; std::getline(cellText, cell, '|');)
            cells.push_back(cell.substr(1, cell.size() - 2));
        // Tables with another number of columns are passed over, so only rows of the five-column
        // shape can satisfy the lookup.
        if (cells.size() == 5)
            rows[cells[0]] = cells;
    }
    for (const PreferenceKey& key : PreferenceKeys()) {
        SCOPED_TRACE(key.name);
        const auto it = rows.find("`" + key.name + "`");
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it->second[1], PreferenceKindName(key.kind));
        std::string range = "any";
        if (key.kind == PreferenceKind::Decimal)
            range = FormatSettingRange(key.range);
        else if (key.kind == PreferenceKind::List)
            range = "each " + FormatSettingRange(key.range);
        // Compared as a prefix, so the document may add an explanation after the range.
        EXPECT_EQ(it->second[3].substr(0, range.size()), range);
    }
}

} // namespace
} // namespace wp
