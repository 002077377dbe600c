#include "prefs/PreferenceFile.h"

#include "prefs/PreferenceTestDir.h"
#include "prefs/PreferenceXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

namespace wp {
namespace {

using test::ReadFile;
using test::WriteFileAtomically;
using test::WriteFileInPlace;
using Keys = std::vector<std::string>;

unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class PreferenceFileTest : public ::testing::Test {
protected:
    PreferenceFile::Options Options() {
        return {[this](const std::string& m) { warnings.push_back(m); }, [this] { return now; }};
    }

    // Names in the directory, to see that nothing else was left behind.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static void Commit(PreferenceStore& store, const std::string& key, const std::string& value) {
        store.StartEditing();
        store.SetString(key, value);
        store.FinishEditing();
    }

    test::PreferenceTestDir dir;
    std::filesystem::path file = dir.path() / "config" / "livewallpaper" / "preferences.xml";
    std::vector<std::string> warnings;
    std::chrono::system_clock::time_point now = [] {
        std::tm t{};
        t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 6, t.tm_min = 7;
        t.tm_sec = 8, t.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&t));
    }();
};

TEST_F(PreferenceFileTest, MissingFileIsEmptyUntilTheFirstWriteCreatesItPrivately) {
    PreferenceFile store(file, Options());
    EXPECT_TRUE(store.Snapshot().empty());
    EXPECT_EQ(store.GetString("FPS_key", "60"), "60");
    EXPECT_FALSE(std::filesystem::exists(file.parent_path().parent_path()));

    store.StartEditing();
    store.SetString("FPS_key", "30");
    store.SetBool("OpenSettings_key", false);
    store.SetInt("BackgroundColor_key", -16777182);
    EXPECT_FALSE(std::filesystem::exists(file)); // staged only
    store.FinishEditing();

    EXPECT_EQ(ModeOf(file.parent_path().parent_path()), 0700u);
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(Listing(), Keys{"preferences.xml"}); // no temporary file left
    const PreferenceMap expected = {{"FPS_key", std::string("30")},
                                    {"OpenSettings_key", false},
                                    {"BackgroundColor_key", std::int32_t{-16777182}}};
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)), expected);
    EXPECT_EQ(PreferenceFile(file, Options()).Snapshot(), expected);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PreferenceFileTest, KeepsTheStoreContract) {
    std::filesystem::create_directories(file.parent_path());
    WriteFileAtomically(
        file, WritePreferenceXml({{"s", std::string("12")}, {"i", std::int32_t{5}}, {"f", 1.5f}}));
    PreferenceFile store(file, Options());
    EXPECT_EQ(store.GetInt("s", 7), 7); // another kind: the default
    EXPECT_EQ(store.GetString("i", "d"), "d");
    EXPECT_EQ(store.GetInt("i", 7), 5);
    EXPECT_EQ(store.Snapshot().at("f"), PreferenceValue(1.5f)); // kinds the host never sets stay

    EXPECT_THROW(store.SetString("s", "x"), std::logic_error);
    EXPECT_THROW(store.Remove("s"), std::logic_error);
    store.StartEditing();
    store.SetString("s", "13");
    store.Remove("i");
    EXPECT_THROW(store.SetString("bad", std::string("a\0b", 3)), std::invalid_argument);
    EXPECT_EQ(store.GetString("s", "d"), "12"); // reads never see the staged edit
    store.FinishEditing();
    EXPECT_EQ(store.GetString("s", "d"), "13");
    EXPECT_EQ(store.GetInt("i", 7), 7);
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)), store.Snapshot());

    store.StartEditing();
    store.SetString("staged", "x");
    store.DeleteAll();
    EXPECT_FALSE(store.editing());
    EXPECT_TRUE(store.Snapshot().empty());
    EXPECT_EQ(ReadFile(file), WritePreferenceXml({}));
}

TEST_F(PreferenceFileTest, CorruptFileIsMovedAsideReportedAndTheStoreStartsEmpty) {
    const std::string cases[] = {
        "FPS_key=60\n",
        "<prefs />",
        "<map><string>no name</string></map>",
        "<map><int name=\"a\" value=\"4294967296\" /></map>",
        "<map><double name=\"a\" value=\"1\" /></map>",
        "",
        "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n    <string na",
    };
    std::filesystem::create_directories(file.parent_path());
    const std::string stem = file.string() + ".corrupt-20240305-060708";
    int index = 0;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE("case: " + bytes);
        warnings.clear();
        WriteFileInPlace(file, bytes);
        PreferenceFile store(file, Options());

        // Every copy made within the same second gets its own name; none is replaced.
        const std::string aside = index == 0 ? stem : stem + "-" + std::to_string(index);
        ++index;
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(ReadFile(aside), bytes);
        EXPECT_TRUE(store.Snapshot().empty());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(file.string() + " is corrupt"), std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[0].find(aside), std::string::npos) << warnings[0];
    }
    for (int i = 0; i < index; ++i) {
        EXPECT_EQ(ReadFile(i == 0 ? stem : stem + "-" + std::to_string(i)), cases[i]);
    }
}

TEST_F(PreferenceFileTest, FailedWriteLeavesTheOldFileWholeAndTheEditForARetry) {
    PreferenceFile store(file, Options());
    Commit(store, "FPS_key", "60");
    const std::string before = ReadFile(file);
    const std::filesystem::path temp = file.string() + ".tmp-" + std::to_string(::getpid());

    // The temporary file cannot be created: its name is taken by a directory.
    store.StartEditing();
    store.SetString("FPS_key", "30");
    std::filesystem::create_directories(temp / "occupied");
    try {
        store.FinishEditing();
        ADD_FAILURE() << "write reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(store.GetString("FPS_key", "d"), "60");
    EXPECT_TRUE(store.editing());
    std::filesystem::remove_all(temp);

    // The disk fills up halfway through the temporary file.
    store.SetString("big", std::string(64 * 1024, 'x'));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        store.FinishEditing();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Listing(), Keys{"preferences.xml"}); // the partial temporary file is gone

    store.FinishEditing(); // the retry writes everything staged
    EXPECT_EQ(
        PreferenceFile(file, Options()).Snapshot(),
        (PreferenceMap{{"FPS_key", std::string("30")}, {"big", std::string(64 * 1024, 'x')}}));
}

TEST_F(PreferenceFileTest, PollReportsExactlyTheKeysAnotherProgramChanged) {
    PreferenceFile store(file, Options());
    store.StartEditing();
    store.SetString("A", "1");
    store.SetString("B", "2");
    store.SetString("C", "3");
    store.SetBool("D", true);
    store.FinishEditing();
    EXPECT_EQ(store.PollExternalChanges(), Keys{}); // its own write

    // Changed, removed, unchanged, changed kind, added.
    WriteFileAtomically(file, WritePreferenceXml({{"A", std::string("changed")},
                                                  {"C", std::string("3")},
                                                  {"D", std::int32_t{1}},
                                                  {"E", std::string("new")}}));
    EXPECT_EQ(store.PollExternalChanges(), (Keys{"A", "B", "D", "E"}));
    EXPECT_EQ(store.GetString("A", "d"), "changed");
    EXPECT_EQ(store.GetString("B", "d"), "d");
    EXPECT_EQ(store.GetInt("D", 0), 1);
    EXPECT_EQ(store.PollExternalChanges(), Keys{});

    // A program that rewrites the file where it stands is seen too.
    WriteFileInPlace(file, WritePreferenceXml({{"A", std::string("changed")},
                                               {"C", std::string("4")},
                                               {"D", std::int32_t{1}},
                                               {"E", std::string("new")}}));
    EXPECT_EQ(store.PollExternalChanges(), Keys{"C"});

    std::filesystem::remove(file); // removing the file removes every key
    EXPECT_EQ(store.PollExternalChanges(), (Keys{"A", "C", "D", "E"}));
    EXPECT_TRUE(store.Snapshot().empty());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PreferenceFileTest, OwnWritesAreNeverReportedAsExternalChanges) {
    PreferenceFile store(file, Options());
    Commit(store, "A", "1");
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
    store.StartEditing();
    store.Remove("A");
    store.SetInt("B", 2);
    store.FinishEditing();
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
    store.DeleteAll();
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
}

TEST_F(PreferenceFileTest, WriteBackKeepsWhatAnotherProgramChangedMeanwhile) {
    PreferenceFile store(file, Options());
    store.StartEditing();
    store.SetString("A", "1");
    store.SetString("B", "1");
    store.FinishEditing();

    // Another program changes A and B and adds X; the store then writes B itself.
    WriteFileAtomically(
        file,
        WritePreferenceXml({{"A", std::string("2")}, {"B", std::string("theirs")}, {"X", true}}));
    Commit(store, "B", "mine");

    const PreferenceMap expected = {
        {"A", std::string("2")}, {"B", std::string("mine")}, {"X", true}};
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)), expected);
    EXPECT_EQ(store.Snapshot(), expected);
    // The merged keys still reach the wallpaper once; B was decided by its own write.
    EXPECT_EQ(store.PollExternalChanges(), (Keys{"A", "X"}));
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
}

TEST_F(PreferenceFileTest, UnparsableFileSeenByPollIsReportedOnceAndLeftInPlace) {
    PreferenceFile store(file, Options());
    Commit(store, "A", "1");

    const std::string halfWritten = "<?xml version='1.0' encoding='utf-8' ?>\n<map>\n    <str";
    WriteFileInPlace(file, halfWritten);
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
    EXPECT_EQ(store.GetString("A", "d"), "1");
    EXPECT_EQ(ReadFile(file), halfWritten);
    EXPECT_EQ(Listing(), Keys{"preferences.xml"});

    WriteFileInPlace(file, WritePreferenceXml({{"A", std::string("3")}}));
    EXPECT_EQ(store.PollExternalChanges(), Keys{"A"});
    EXPECT_EQ(store.GetString("A", "d"), "3");
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(PreferenceFileTest, WriteKeepsACorruptFileAsideInsteadOfOverwritingIt) {
    PreferenceFile store(file, Options());
    Commit(store, "A", "1");
    WriteFileInPlace(file, "garbage");

    Commit(store, "B", "2");
    EXPECT_EQ(ReadFile(file.string() + ".corrupt-20240305-060708"), "garbage");
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)),
              (PreferenceMap{{"A", std::string("1")}, {"B", std::string("2")}}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(".corrupt-20240305-060708"), std::string::npos) << warnings[0];
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
}

} // namespace
} // namespace wp
