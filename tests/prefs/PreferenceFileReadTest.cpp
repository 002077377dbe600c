/*
 * Checks the function that reads the bytes of a preference file. A regular file, named directly or
 * through a link, gives its content; a path with nothing there gives an empty optional; other
 * kinds of file, too large ones and unreadable ones throw an error that names the path and the
 * reason.
 */
#include "prefs/PreferenceFileRead.h"

#include "prefs/PreferenceTestDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace wp {
namespace {

// Returns the error text, or an empty string if the read succeeds. Exceptions of other types pass
// through and fail the test.
std::string ReadError(const std::filesystem::path& path) {
    try {
        ReadPreferenceFileBytes(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(PreferenceFileReadTest, ReadsRegularFilesUpToTheLimitAndRefusesEverythingElseAtOnce) {
    const test::PreferenceTestDir dir;
    const auto at = [&](const char* name) { return dir.path() / name; };
    test::WriteFileInPlace(at("small.xml"), "<map />");
    std::filesystem::create_directory(at("dir.xml"));
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(at("fifo.xml").c_str(), 0600), 0);
    // Sparse files: the size counts, not the blocks.
    test::WriteFileInPlace(at("limit.xml"), "");
    std::filesystem::resize_file(at("limit.xml"), kMaxPreferenceFileBytes);
    test::WriteFileInPlace(at("large.xml"), "");
    std::filesystem::resize_file(at("large.xml"), kMaxPreferenceFileBytes + 1);
    std::filesystem::create_symlink("small.xml", at("link.xml"));
    std::filesystem::create_symlink("fifo.xml", at("link-to-fifo.xml"));

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = at("socket.xml").string();
    // Leaves room for the terminating zero. The copy below adds none, but addr was zeroed above.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    sockPath.copy(addr.sun_path, sockPath.size());
    // Binding creates the socket's file.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        std::filesystem::path path;
        std::size_t bytes; // for a good read
        std::string error; // empty: reads
    };
    // Opening a socket file fails in the system call itself, hence the system's own wording; the
    // directory, FIFO and device are refused by their type. /dev/zero has no end, so reading until
    // the end would never finish.
    const Case cases[] = {
        {at("small.xml"), 7, ""},
        {at("link.xml"), 7, ""},
        {at("limit.xml"), kMaxPreferenceFileBytes, ""},
        {at("large.xml"), 0, "more than the limit of 4 MiB"},
        {at("dir.xml"), 0, "it is a directory, not a regular file"},
        {at("fifo.xml"), 0, "it is a FIFO, not a regular file"},
        {at("link-to-fifo.xml"), 0, "it is a FIFO, not a regular file"},
        {at("socket.xml"), 0, "No such device or address"},
        {"/dev/zero", 0, "it is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        if (c.error.empty()) {
            const std::optional<std::string> bytes = ReadPreferenceFileBytes(c.path);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(bytes->size(), c.bytes);
            continue;
        }
        const std::string error = ReadError(c.path);
        EXPECT_NE(error.find("cannot read preference file " + c.path.string()), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    ::close(sock);
    EXPECT_FALSE(ReadPreferenceFileBytes(at("none.xml")));
}

TEST(PreferenceFileReadTest, UnreadableFileIsAnErrorNotAMissingOne) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const test::PreferenceTestDir dir;
    const auto path = dir.path() / "secret.xml";
    test::WriteFileInPlace(path, "<map />");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // A file that exists but cannot be opened must not look like an absent one, which would give
    // an empty optional.
    EXPECT_NE(ReadError(path).find("Permission denied"), std::string::npos);
}

} // namespace
} // namespace wp
