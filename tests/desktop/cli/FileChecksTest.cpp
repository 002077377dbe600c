// The command line's file checks: a directory for a file and a missing directory are named,
// an output that cannot be written is refused before any work, and checking leaves no trace.
#include "desktop/cli/FileChecks.h"

#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace wp {
namespace {

namespace fs = std::filesystem;

// Turns the outcome into a string: the message of the runtime_error that CheckFileWritable throws,
// or "" when it returns normally. Any other exception type passes through and fails the test.
std::string WriteError(const fs::path& file) {
    try {
        CheckFileWritable(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Sorted because directory_iterator gives entries in no fixed order, and the callers compare with
// a fixed list.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileChecksTest, InputsThatAreDirectoriesOrLackTheirDirectoryAreNamed) {
    const test::PreferenceTestDir dir;
    const fs::path file = dir.path() / "p.xml";
    test::WriteFileInPlace(file, "x");
    const std::string d = dir.path().string();
    struct Case {
        std::string path;
        std::string asInput;  // DirectoryGivenForFile
        std::string asStored; // FileOutsideExistingDirectory
    };
    // An empty string means no complaint. The two checks differ where the directory part is bad:
    // for d/no/such/p.xml only FileOutsideExistingDirectory objects. A bare "relative.xml" has no
    // directory part, which must not count as a missing one.
    const Case cases[] = {
        {file.string(), "", ""},
        {d + "/missing.xml", "", ""},
        {"relative.xml", "", ""},
        {d, d + " is a directory, not a file", d + " is a directory, not a file"},
        {d + "/no/such/p.xml", "",
         d + "/no/such/p.xml: the directory " + d + "/no/such does not exist"},
        {file.string() + "/p.xml", "",
         file.string() + "/p.xml: " + file.string() + " is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DirectoryGivenForFile(c.path), c.asInput);
        EXPECT_EQ(FileOutsideExistingDirectory(c.path), c.asStored);
    }
}

TEST(FileChecksTest, UnwritableOutputsAreRefusedAndCheckingLeavesNoTrace) {
    const test::PreferenceTestDir dir;
    const fs::path existing = dir.path() / "old.png";
    test::WriteFileInPlace(existing, "keep me");
    const fs::path fifo = dir.path() / "fifo";
    // Stops the test on failure, since without the fifo the check of that path below would only
    // test an ordinary new file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(WriteError(dir.path() / "new.png"), "");
    EXPECT_EQ(WriteError(existing), "");
    EXPECT_EQ(WriteError(fifo), ""); // nobody reads it yet: neither refused nor waited for
    // The check must not truncate a file it finds, and the listing below shows that new.png, which
    // passed, was not left behind.
    EXPECT_EQ(test::ReadFile(existing), "keep me");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"fifo", "old.png"}));

    struct Case {
        fs::path file;
        std::string error;
    };
    // Each error is a part of the message, so the system's own wording after "cannot write ...: "
    // stays open. The 300 letters are past the 255-byte limit for one name on common Linux file
    // systems.
    const Case cases[] = {
        {dir.path(), dir.path().string() + " is a directory, not a file"},
        {dir.path() / "none" / "a.png", "the directory " + (dir.path() / "none").string()},
        {existing / "a.png", existing.string() + " is not a directory"},
        {"/proc/wp-check.png", "cannot write /proc/wp-check.png: "}, // no new files there
        {dir.path() / std::string(300, 'x'), "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_NE(WriteError(c.file).find(c.error), std::string::npos) << WriteError(c.file);
    }
    // Refused paths leave nothing either: "none" must not be created on the way to none/a.png.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"fifo", "old.png"}));
}

TEST(FileChecksTest, AReadOnlyPlaceIsRefusedForFilesAndFrameDirectories) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root; /proc stands in for them above";
    const test::PreferenceTestDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    const fs::path readOnly = dir.path() / "read-only.png";
    test::WriteFileInPlace(readOnly, "x");
    ::chmod(readOnly.c_str(), 0400);
    ::chmod(locked.c_str(), 0500);
    // Mode 0500 lets the owner list and enter the directory but not add a file, and 0400 lets the
    // owner only read. These checks are EXPECTs, so the mode of locked is restored below even when
    // one fails.
    EXPECT_NE(WriteError(locked / "a.png").find("Permission denied"), std::string::npos);
    EXPECT_NE(WriteError(readOnly).find("Permission denied"), std::string::npos);
    EXPECT_THROW(CheckDirectoryWritable(locked), std::runtime_error);
    ::chmod(locked.c_str(), 0700);
}

TEST(FileChecksTest, FrameDirectoriesMustTakeNewFiles) {
    const test::PreferenceTestDir dir;
    EXPECT_NO_THROW(CheckDirectoryWritable(dir.path()));
    // Whatever the check does to find out, the directory must be empty again afterwards.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    const fs::path file = dir.path() / "file";
    test::WriteFileInPlace(file, "x");
    EXPECT_THROW(CheckDirectoryWritable(file), std::runtime_error);
    EXPECT_THROW(CheckDirectoryWritable(dir.path() / "none"), std::runtime_error);
    // /proc exists and is a directory but takes no new files, even from root, so a test for
    // existence alone would not do.
    EXPECT_THROW(CheckDirectoryWritable("/proc"), std::runtime_error);
}

} // namespace
} // namespace wp
