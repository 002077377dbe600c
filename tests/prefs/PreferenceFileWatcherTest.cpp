#include "prefs/PreferenceFileWatcher.h"

#include "prefs/PreferenceTestDir.h"
#include "prefs/PreferenceFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace wp {
namespace {

TEST(PreferenceFileWatcherTest, SeesTheFileChangeAndIgnoresItsNeighbours) {
    test::PreferenceTestDir dir;
    const std::filesystem::path file = dir.path() / "livewallpaper" / "preferences.xml";
    PreferenceFileWatcher watcher(file);

    // The missing directory was made, privately, so a later file there is seen.
    struct stat st {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_GE(watcher.fd(), 0);
    EXPECT_NE(::fcntl(watcher.fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_FALSE(watcher.Drain());

    test::WriteFileInPlace(file.parent_path() / "other.xml", "x");
    EXPECT_FALSE(watcher.Drain());

    test::WriteFileAtomically(file, "<map />"); // written beside, renamed into place
    EXPECT_TRUE(watcher.Drain());
    EXPECT_FALSE(watcher.Drain()); // drained

    test::WriteFileInPlace(file, "<map></map>");
    EXPECT_TRUE(watcher.Drain());

    std::filesystem::rename(file, file.parent_path() / "moved.xml");
    EXPECT_TRUE(watcher.Drain());

    // The store's own write is seen as well; its poll then finds nothing new.
    PreferenceFile store(file);
    store.StartEditing();
    store.SetString("A", "1");
    store.FinishEditing();
    EXPECT_TRUE(watcher.Drain());
    EXPECT_TRUE(store.PollExternalChanges().empty());

    std::filesystem::remove(file);
    EXPECT_TRUE(watcher.Drain());
}

} // namespace
} // namespace wp
