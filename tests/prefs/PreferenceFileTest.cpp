/*
 * Drives the preference store against real files in a temporary directory and checks what a
 * reader, another writer or a failure would find there. An edit goes from StartEditing through
 * staged changes to FinishEditing, which takes a lock, merges with what is on disk and puts a
 * finished temporary file in place; PollExternalChanges reports the keys others changed. When a
 * write throws, the edit stays open and the old file stays whole, so many tests compare bytes,
 * names or inodes before and after. The fixture supplies the warning callback and the clock, which
 * makes messages and file stamps predictable.
 */
#include "prefs/PreferenceFile.h"

#include "prefs/PreferenceFileRead.h"
#include "prefs/PreferenceTestDir.h"
#include "prefs/PreferenceXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace wp {
namespace {

using test::ReadFile;
using test::WriteFileAtomically;
using test::WriteFileInPlace;
using Keys = std::vector<std::string>;

// What a write leaves: the file, its last good copy and the writers' lock file.
const Keys kWritten{"preferences.xml", "preferences.xml.last-good", "preferences.xml.lock"};

// Permission bits with the set-id and sticky bits; the mask drops the file type. A failed stat is
// recorded and yields 0 from the zeroed struct, so the caller's comparison fails too.
unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Member order matters: file is built from dir, so dir has to be declared first. The store keeps
// callbacks into this fixture, so each store lives inside its test body.
class PreferenceFileTest : public ::testing::Test {
protected:
    // As at the default location, whose folder a first write makes.
    PreferenceFile::Options Options() {
        // The first callback collects warnings and the second gives the fixed time, which ends up
        // in the names of files moved aside.
        PreferenceFile::Options options{[this](const std::string& m) { warnings.push_back(m); },
                                        [this] { return now; }};
        options.makeFolder = true;
        return options;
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

    // One edit of one key. If FinishEditing throws, the store is left editing and the exception
    // reaches the test.
    static void Commit(PreferenceStore& store, const std::string& key, const std::string& value) {
        store.StartEditing();
        store.SetString(key, value);
        store.FinishEditing();
    }

    test::PreferenceTestDir dir;
    // Neither folder exists at first, so a test that needs the file before the first write has to
    // create them.
    std::filesystem::path file = dir.path() / "config" / "livewallpaper" / "preferences.xml";
    std::vector<std::string> warnings;
    std::chrono::system_clock::time_point now = [] {
        std::tm t{};
        // tm_year counts from 1900 and tm_mon from 0, so 2 is March. With tm_isdst at -1 mktime
        // works out daylight saving itself, and the local time reads the same in any zone.
        t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 6, t.tm_min = 7;
        t.tm_sec = 8, t.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&t));
    }();
};

TEST_F(PreferenceFileTest, MissingFileIsEmptyUntilTheFirstWriteCreatesItPrivately) {
    PreferenceFile store(file, Options());
    EXPECT_TRUE(store.Snapshot().empty());
    EXPECT_EQ(store.GetString("FPS_key", "60"), "60");
    // Opening and reading create nothing, not even the upper of the two folders.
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
    EXPECT_EQ(Listing(), kWritten); // no temporary file left
    // The kinds are spelled out because they are part of the comparison: false and the integer 0
    // are different values.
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

    // Changing a key outside StartEditing and FinishEditing is a logic error, unlike a bad value,
    // which is an invalid argument.
    EXPECT_THROW(store.SetString("s", "x"), std::logic_error);
    EXPECT_THROW(store.Remove("s"), std::logic_error);
    store.StartEditing();
    store.SetString("s", "13");
    store.Remove("i");
    // The length argument keeps the NUL in the string, a character XML cannot carry. The refused
    // value does not spoil the edit: the changes to s and i are still committed below.
    EXPECT_THROW(store.SetString("bad", std::string("a\0b", 3)), std::invalid_argument);
    EXPECT_EQ(store.GetString("s", "d"), "12"); // reads never see the staged edit
    store.FinishEditing();
    EXPECT_EQ(store.GetString("s", "d"), "13");
    EXPECT_EQ(store.GetInt("i", 7), 7);
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)), store.Snapshot());

    store.StartEditing();
    store.SetString("staged", "x");
    // DeleteAll needs no FinishEditing. It drops the staged key, ends the edit and writes the
    // empty map at once.
    store.DeleteAll();
    EXPECT_FALSE(store.editing());
    EXPECT_TRUE(store.Snapshot().empty());
    EXPECT_EQ(ReadFile(file), WritePreferenceXml({}));
}

TEST_F(PreferenceFileTest, CorruptFileIsMovedAsideReportedAndTheStoreStartsEmpty) {
    // Ways to be corrupt: not XML, wrong root, missing name, an integer of 2^32 that is too big
    // for 32 bits, an unknown kind, no bytes at all, and a file cut off in a tag.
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
        // The file is moved, not copied, so its old name is free. This test leaves no last good
        // copy, hence the empty store.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(ReadFile(aside), bytes);
        EXPECT_TRUE(store.Snapshot().empty());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(file.string() + " is corrupt"), std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[0].find(aside), std::string::npos) << warnings[0];
    }
    // Looked at again after the loop: the seven copies end in nothing and then -1 to -6, and a
    // later one that replaced an earlier one would show here.
    for (int i = 0; i < index; ++i) {
        EXPECT_EQ(ReadFile(i == 0 ? stem : stem + "-" + std::to_string(i)), cases[i]);
    }
}

TEST_F(PreferenceFileTest, FailedWriteLeavesTheOldFileWholeAndTheEditForARetry) {
    PreferenceFile store(file, Options());
    Commit(store, "FPS_key", "60");
    const std::string before = ReadFile(file);
    // The writer's temporary name is the file's name plus its process id, which this process
    // shares with the store.
    const std::filesystem::path temp = file.string() + ".tmp-" + std::to_string(::getpid());

    // The temporary file cannot be created: its name is taken by a directory.
    store.StartEditing();
    store.SetString("FPS_key", "30");
    // A directory with something in it can be neither opened for writing nor unlinked, so the name
    // stays blocked.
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
    // Passing the limit sends SIGXFSZ, which would end the process. Ignored, it lets write fail
    // with EFBIG, whose text is looked for below.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 4096 bytes is far less than the 65536 of the staged value. Just the soft limit is lowered,
    // so it may be raised again without privilege.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked after the limit and the handler are restored, because the
    // test's own output could run into the limit.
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
    EXPECT_EQ(Listing(), kWritten); // the partial temporary file is gone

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
    // B is gone, E is new, and D went from true to the integer 1, which counts as a change. C kept
    // its value and is left out. The keys are expected in sorted order.
    EXPECT_EQ(store.PollExternalChanges(), (Keys{"A", "B", "D", "E"}));
    EXPECT_EQ(store.GetString("A", "d"), "changed");
    EXPECT_EQ(store.GetString("B", "d"), "d");
    EXPECT_EQ(store.GetInt("D", 0), 1);
    // Each change is handed out once; the poll above made the new contents the base for the next.
    EXPECT_EQ(store.PollExternalChanges(), Keys{});

    // A program that rewrites the file where it stands is seen too.
    WriteFileInPlace(file, WritePreferenceXml({{"A", std::string("changed")},
                                               {"C", std::string("4")},
                                               {"D", std::int32_t{1}},
                                               {"E", std::string("new")}}));
    EXPECT_EQ(store.PollExternalChanges(), Keys{"C"});

    std::filesystem::remove(file); // removing the file removes every key
    // B is not listed again since an earlier poll had reported it gone. A missing file is no
    // fault, so no warning follows.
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
    // The write looks at the file again before replacing it: A and X come from disk, and B, the
    // one key staged here, wins over the other program's value.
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
    // Both polls see the same bad bytes. They report no keys, keep the loaded values and warn just
    // once between them.
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
    EXPECT_EQ(store.GetString("A", "d"), "1");
    // A poll may catch another program halfway through its write, so moving the file here would
    // take it away from that program.
    EXPECT_EQ(ReadFile(file), halfWritten);
    EXPECT_EQ(Listing(), kWritten);

    // The other program finishes. A is compared with the value held since before the bad file, so
    // it goes from 1 to 3.
    WriteFileInPlace(file, WritePreferenceXml({{"A", std::string("3")}}));
    EXPECT_EQ(store.PollExternalChanges(), Keys{"A"});
    EXPECT_EQ(store.GetString("A", "d"), "3");
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(PreferenceFileTest, WriteKeepsACorruptFileAsideInsteadOfOverwritingIt) {
    PreferenceFile store(file, Options());
    Commit(store, "A", "1");
    WriteFileInPlace(file, "garbage");

    // With nothing to merge from the file, the write starts from the values in memory, so A
    // survives next to B.
    Commit(store, "B", "2");
    EXPECT_EQ(ReadFile(file.string() + ".corrupt-20240305-060708"), "garbage");
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)),
              (PreferenceMap{{"A", std::string("1")}, {"B", std::string("2")}}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(".corrupt-20240305-060708"), std::string::npos) << warnings[0];
    EXPECT_EQ(store.PollExternalChanges(), Keys{});
}

TEST_F(PreferenceFileTest, AFileThatCannotBeReadStartsFromTheLastGoodCopy) {
    const PreferenceMap good = {{"FPS_key", std::string("30")}, {"A", std::string("1")}};
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool movedAside; // else left in place
        const char* problem;
    };
    const Case cases[] = {
        {"typo", [&] { WriteFileInPlace(file, "<map><strin name=\"A\">2</string></map>"); }, true,
         "is corrupt"},
        {"too large",
         [&] {
             WriteFileInPlace(file, "");
             // Grows the empty file to one byte over the limit without writing its contents.
             std::filesystem::resize_file(file, kMaxPreferenceFileBytes + 1);
         },
         false, "more than the limit"},
        {"a directory",
         [&] {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         false, "it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean start for each row: the clock stands still, so a moved file from an earlier row
        // would have the very name tested below.
        std::filesystem::remove_all(file.parent_path());
        {
            PreferenceFile writer(file, Options());
            writer.StartEditing();
            for (const auto& [key, value] : good)
                writer.SetString(key, std::get<std::string>(value));
            writer.FinishEditing();
        }
        EXPECT_EQ(ReadFile(file.string() + PreferenceFile::kLastGoodSuffix), ReadFile(file));
        c.spoil();
        warnings.clear();

        PreferenceFile store(file, Options());
        EXPECT_EQ(store.Snapshot(), good);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(store.loadProblem(), warnings[0]);
        EXPECT_NE(warnings[0].find(c.problem), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("starting from the last good copy"), std::string::npos)
            << warnings[0];
        // A file that was read but not understood is moved aside. One that could not be read as a
        // preference file at all, by size or type, is left where it is.
        const std::filesystem::path aside = file.string() + ".corrupt-20240305-060708";
        EXPECT_EQ(std::filesystem::exists(aside), c.movedAside);
        if (c.movedAside) {
            // The bad file is kept; the good copy takes its place.
            EXPECT_EQ(ParsePreferenceXml(ReadFile(file)), good);
        } else {
            EXPECT_TRUE(std::filesystem::exists(file));
            // What cannot be read is not written over either.
            store.StartEditing();
            store.SetString("B", "2");
            // Unlike the corrupt case, the write has to fail, or it would replace contents the
            // store has not read.
            EXPECT_THROW(store.FinishEditing(), std::runtime_error);
        }
    }

    // Without a copy: the defaults, and the message says so.
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path());
    WriteFileInPlace(file, "garbage");
    warnings.clear();
    PreferenceFile store(file, Options());
    EXPECT_TRUE(store.Snapshot().empty());
    EXPECT_NE(store.loadProblem().find("starting with defaults"), std::string::npos)
        << store.loadProblem();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(PreferenceFileTest, ASymlinkIsWrittenThroughToItsTarget) {
    // As a dotfile manager links it: relative, across directories, and a link to a link.
    const std::filesystem::path dotfiles = dir.path() / "dotfiles";
    const std::filesystem::path target = dotfiles / "wallpaper.xml";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(file.parent_path());
    WriteFileInPlace(target, WritePreferenceXml({{"A", std::string("1")}}));
    const std::filesystem::path hop = dotfiles / "current.xml";
    // A relative target counts from the folder of the link itself: wallpaper.xml is next to this
    // link, and ../../ climbs from config/livewallpaper to the directory shared with dotfiles.
    std::filesystem::create_symlink("wallpaper.xml", hop);
    std::filesystem::create_symlink("../../dotfiles/current.xml", file);

    PreferenceFile store(file, Options());
    EXPECT_EQ(store.GetString("A", "d"), "1");
    Commit(store, "B", "2");
    // Putting the new file at the link's own path would replace the link with a plain file and cut
    // off the target.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(std::filesystem::is_symlink(hop));
    EXPECT_EQ(ParsePreferenceXml(ReadFile(target)),
              (PreferenceMap{{"A", std::string("1")}, {"B", std::string("2")}}));
    EXPECT_EQ(Listing(), Keys{"preferences.xml"}); // everything else lies beside the target
    EXPECT_TRUE(std::filesystem::exists(target.string() + PreferenceFile::kLastGoodSuffix));
    EXPECT_TRUE(std::filesystem::exists(target.string() + PreferenceFile::kLockSuffix));
    EXPECT_EQ(store.PollExternalChanges(), Keys{});

    // A dangling link: the first write creates the file it names.
    std::filesystem::remove(target);
    // Without this the fresh store could start from the copy, and A and B would return.
    std::filesystem::remove(target.string() + PreferenceFile::kLastGoodSuffix);
    PreferenceFile fresh(file, Options());
    Commit(fresh, "C", "3");
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ParsePreferenceXml(ReadFile(target)), (PreferenceMap{{"C", std::string("3")}}));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(PreferenceFileTest, AReadOnlyFileIsReportedAndNotReplaced) {
    PreferenceFile store(file, Options());
    Commit(store, "A", "1");
    const std::string before = ReadFile(file);
    // Renaming over a file needs rights on the folder and not on the file, so mode 0400 alone
    // would not stop a replacement; the store has to look at the mode itself.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    struct stat was {};
    ASSERT_EQ(::stat(file.c_str(), &was), 0);

    store.StartEditing();
    store.SetString("A", "2");
    std::string message;
    try {
        store.FinishEditing();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("read-only (mode 0400)"), std::string::npos) << message;
    EXPECT_NE(message.find("nothing was written"), std::string::npos) << message;
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, was.st_ino); // the very same file
    EXPECT_EQ(ModeOf(file), 0400u);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(store.editing()); // kept for a retry
    EXPECT_EQ(store.GetString("A", "d"), "1");
    EXPECT_THROW(store.DeleteAll(), std::runtime_error);
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(PreferenceFileTest, AFolderTheUserNamedOrALinkPointsIntoIsNeverMade) {
    // Only the default location's folder is made: a missing folder of a named file is the
    // user's mistake to hear of, and a link must not make folders wherever it points.
    const std::filesystem::path named = dir.path() / "nodir" / "p.xml";
    PreferenceFile::Options asNamed = Options();
    asNamed.makeFolder = false;
    PreferenceFile atNamed(named, asNamed);
    EXPECT_THROW(Commit(atNamed, "A", "1"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(named.parent_path()));

    const std::filesystem::path far = dir.path() / "far" / "away" / "x.xml";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(far, file);
    // makeFolder is on here, and still the folders far and away have to stay missing, since they
    // belong to the link's target.
    PreferenceFile linked(file, Options());
    EXPECT_THROW(Commit(linked, "A", "1"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "far"));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST_F(PreferenceFileTest, APlantedLockFileIsNeverFollowedNorWrittenThrough) {
    // In a folder others can write, a lock file that is not a plain file of its own is
    // refused: the write fails, nothing appears where a link points, the file stays whole.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& lock, const std::filesystem::path& aim)>
            plant;
        const char* said;
    };
    const Case cases[] = {
        {"a link to a file that does not exist",
         [](const auto& lock, const auto& aim) { std::filesystem::create_symlink(aim, lock); },
         "is a symbolic link"},
        {"a link to a file that exists",
         [](const auto& lock, const auto& aim) {
             // A file with known contents shows whether the lock was opened through the link and
             // written or truncated.
             WriteFileInPlace(aim, "theirs");
             std::filesystem::create_symlink(aim, lock);
         },
         "is a symbolic link"},
        {"a named pipe",
         [](const auto& lock, const auto&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own per row, since the planted lock would block the rows after it.
        test::PreferenceTestDir shared;
        const std::filesystem::path prefs = shared.path() / "p.xml";
        const std::filesystem::path aim = shared.path() / "elsewhere" / "chosen";
        std::filesystem::create_directories(aim.parent_path());
        WriteFileInPlace(prefs, WritePreferenceXml({{"A", std::string("1")}}));
        c.plant(prefs.string() + PreferenceFile::kLockSuffix, aim);
        const bool aimExisted = std::filesystem::exists(aim);

        PreferenceFile store(prefs, Options());
        store.StartEditing();
        store.SetString("A", "2");
        std::string message;
        try {
            store.FinishEditing();
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
        EXPECT_NE(message.find("nothing was written"), std::string::npos) << message;
        EXPECT_EQ(std::filesystem::exists(aim), aimExisted);
        if (aimExisted) {
            EXPECT_EQ(ReadFile(aim), "theirs");
        }
        EXPECT_EQ(ParsePreferenceXml(ReadFile(prefs)), (PreferenceMap{{"A", std::string("1")}}));
    }
}

TEST_F(PreferenceFileTest, TheNextWriterRemovesTemporaryFilesOfWritersThatDied) {
    PreferenceFile store(file, Options());
    Commit(store, "A", "1");
    // A pid that is surely gone: a child that has exited and been reaped.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit leaves at once, without running the test program's exit handlers or flushing its
    // copied output buffers.
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an exited child is a zombie whose process id still exists.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    // The parent of this process is running, so its id stands for a writer at work.
    const std::string alive = std::to_string(::getppid());
    // The first two go: the id is dead and the name belongs to this file or its last good copy. A
    // live id, a suffix that is not a number and another file's name protect the rest.
    const Keys left = {"preferences.xml.tmp-" + dead, "preferences.xml.last-good.tmp-" + dead,
                       "preferences.xml.tmp-" + alive, "preferences.xml.tmp-x1",
                       "other.xml.tmp-" + dead};
    for (const std::string& name : left)
        WriteFileInPlace(file.parent_path() / name, "partial");

    Commit(store, "B", "2");
    Keys expected = kWritten;
    expected.push_back("other.xml.tmp-" + dead);
    expected.push_back("preferences.xml.tmp-" + alive); // may still be writing
    expected.push_back("preferences.xml.tmp-x1");       // not a name of ours
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
}

TEST_F(PreferenceFileTest, AWriteWaitsForTheLockAndFailsAfterItsTimeout) {
    PreferenceFile::Options options = Options();
    options.lockTimeout = std::chrono::milliseconds(200);
    PreferenceFile store(file, options);
    Commit(store, "A", "1");
    const std::string before = ReadFile(file);

    // Another program holds the lock.
    const std::filesystem::path lock = file.string() + PreferenceFile::kLockSuffix;
    // flock ties a lock to the open file description, so this separate open conflicts with the
    // store's even inside one process.
    const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    store.StartEditing();
    store.SetString("A", "2");
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    try {
        store.FinishEditing();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // The writer has to wait the full 200 ms and not give up at the first refusal. A steady clock
    // is not moved by changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, options.lockTimeout);
    EXPECT_NE(message.find("another program has held its lock"), std::string::npos) << message;
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(store.editing());

    // Released while the next write waits: that write goes through.
    std::thread release([held] {
        // Within the 200 ms timeout, so the waiting write gets its turn; closing the sole
        // descriptor gives up the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(held);
    });
    store.FinishEditing();
    release.join();
    EXPECT_EQ(PreferenceFile(file, Options()).GetString("A", "d"), "2");
}

TEST_F(PreferenceFileTest, ABatchWritesItsEditsOnceAndRetriesAFailureLater) {
    PreferenceFile::Options options = Options();
    // An hour cannot pass during the test, so the batch after the failed one surely falls within
    // the delay.
    options.batchRetryDelay = std::chrono::hours(1);
    PreferenceFile store(file, options);
    Commit(store, "A", "1");
    // A write puts a new file in place of the old one, so a changed inode number reveals that one
    // took place. EXPECT is used because ASSERT cannot return from a lambda with a value.
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    const auto first = inode();

    store.BeginBatch();
    // FinishEditing inside a batch updates memory and leaves the disk to EndBatch.
    Commit(store, "A", "2");
    store.BeginBatch(); // nested: only the outermost end writes
    Commit(store, "B", "2");
    store.EndBatch();
    EXPECT_EQ(store.GetString("A", "d"), "2"); // reads see the batch at once
    EXPECT_EQ(inode(), first);                 // nothing written yet
    store.EndBatch();
    EXPECT_NE(inode(), first);
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)),
              (PreferenceMap{{"A", std::string("2")}, {"B", std::string("2")}}));
    EXPECT_FALSE(store.hasUnwrittenEdits());

    // A batch that cannot write keeps its edits; later batches wait for the retry delay,
    // and the next write outside a batch takes them all.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    store.BeginBatch();
    Commit(store, "C", "3");
    // The outermost end reports the failed write, and C stays in memory as unwritten.
    EXPECT_THROW(store.EndBatch(), std::runtime_error);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    store.BeginBatch();
    Commit(store, "D", "4");
    // The file is writable again, but the delay is still running, so this end skips the write
    // without an error and D joins C.
    EXPECT_NO_THROW(store.EndBatch());
    EXPECT_TRUE(store.hasUnwrittenEdits());
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)).count("C"), 0u);
    // A write outside a batch ignores the delay and takes C, D and E together.
    Commit(store, "E", "5");
    EXPECT_FALSE(store.hasUnwrittenEdits());
    EXPECT_EQ(ParsePreferenceXml(ReadFile(file)), (PreferenceMap{{"A", std::string("2")},
                                                                 {"B", std::string("2")},
                                                                 {"C", std::string("3")},
                                                                 {"D", std::string("4")},
                                                                 {"E", std::string("5")}}));
}

} // namespace
} // namespace wp
