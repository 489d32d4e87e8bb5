// Tests of BEntry: entries in existing folders, refs that resolve through the recorded folders
// and stop when a folder is replaced, names, parents, kinds and links.
#include "BEntry.h"
#include "BDirectory.h"
#include "BPath.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using storage_testing::TemporaryVolume;
using storage_testing::writeFile;

// Each test starts with a new volume holding "folder/file", made in SetUp. Host calls such as
// stat, rename and symlink prepare or check the state behind the kit's back, and the kit's answers
// are compared with it.
class BEntryTest : public ::testing::Test {
protected:
    // The folder has to be made before the file in it. A failed ASSERT here keeps gtest from
    // running the test body, so the tests can rely on both.
    void SetUp() override {
        ASSERT_EQ(mkdir(volume.path("folder").c_str(), 0755), 0);
        file = volume.path("folder/file");
        ASSERT_TRUE(writeFile(file, "content"));
    }

    TemporaryVolume volume;
    // Host path of "folder/file", used both to build entries and as the expected result when a ref
    // or link is resolved.
    std::string file;
};

TEST_F(BEntryTest, EntryNeedsAnExistingFolderButNotTheLeaf) {
    BEntry missingLeaf("/boot/folder/not-yet");
    EXPECT_EQ(missingLeaf.InitCheck(), B_OK);
    EXPECT_FALSE(missingLeaf.Exists());
    BEntry missingFolder("/boot/nowhere/leaf");
    EXPECT_EQ(missingFolder.InitCheck(), B_ENTRY_NOT_FOUND);
    BEntry throughFile((file + "/leaf").c_str());
    EXPECT_EQ(throughFile.InitCheck(), B_NOT_A_DIRECTORY);
    // The folder exists, so only the leaf can be refused: 300 characters exceed the 255 bytes that
    // common Linux file systems allow for a name.
    BEntry longName(volume.path(std::string(300, 'x')).c_str());
    EXPECT_EQ(longName.InitCheck(), B_NAME_TOO_LONG);
    EXPECT_EQ(BEntry().InitCheck(), B_NO_INIT);
}

TEST_F(BEntryTest, RefFromDeviceFolderAndNameResolves) {
    struct stat folder;
    ASSERT_EQ(stat(volume.path("folder").c_str(), &folder), 0);
    // The object is built only for its side effect and must come before the ref is used. A ref
    // carries a device, an inode and a leaf but no path, so the folder's path has to be known from
    // earlier.
    BEntry seen(file.c_str()); // the kit has now seen the folder
    entry_ref ref(folder.st_dev, folder.st_ino, "file");
    BEntry entry(&ref);
    ASSERT_EQ(entry.InitCheck(), B_OK);
    BPath path;
    ASSERT_EQ(entry.GetPath(&path), B_OK);
    EXPECT_EQ(std::string(path.Path()), file);
    // A device that travelled as int32 still names the volume.
    entry_ref narrowed(static_cast<dev_t>(static_cast<int32>(folder.st_dev)), folder.st_ino,
                       "file");
    // The cast to int32 can drop upper bits of a wider dev_t, so the number in the ref may differ
    // from st_dev and must still match the volume.
    EXPECT_EQ(BEntry(&narrowed).InitCheck(), B_OK);
    // Another thread (another connection) resolves it through the database.
    status_t other = B_ERROR;
    // The join comes before `other` is read, so the capture by reference is not a data race.
    std::thread([&] { other = BEntry(&ref).InitCheck(); }).join();
    EXPECT_EQ(other, B_OK);
}

TEST_F(BEntryTest, RefStopsResolvingWhenTheFolderWasReplaced) {
    entry_ref ref;
    ASSERT_EQ(BEntry(file.c_str()).GetRef(&ref), B_OK);
    ASSERT_EQ(BEntry(&ref).InitCheck(), B_OK);
    // The old folder lives on under another name, so the new one cannot reuse its inode.
    ASSERT_EQ(rename(volume.path("folder").c_str(), volume.path("old-folder").c_str()), 0);
    ASSERT_EQ(mkdir(volume.path("folder").c_str(), 0755), 0);
    // The old path is valid again, down to the leaf. Only the folder's inode differs from the one
    // in the ref, so resolving by path alone would wrongly succeed.
    ASSERT_TRUE(writeFile(file));
    EXPECT_EQ(BEntry(&ref).InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BPath(&ref).InitCheck(), B_ENTRY_NOT_FOUND);
    entry_ref unknown(ref.device, 987654321, "file");
    EXPECT_EQ(BEntry(&unknown).InitCheck(), B_ENTRY_NOT_FOUND);
    // This folder no longer resolves either, as the checks above show, yet the result is
    // B_BAD_VALUE: a leaf with a slash is refused before the folder is looked up.
    entry_ref bad(ref.device, ref.directory, "a/b");
    EXPECT_EQ(BEntry(&bad).InitCheck(), B_BAD_VALUE);
}

TEST_F(BEntryTest, RefMadeByRenameThroughTheKitFollowsTheFolder) {
    entry_ref ref;
    ASSERT_EQ(BEntry(file.c_str()).GetRef(&ref), B_OK);
    BEntry folder(volume.path("folder").c_str());
    // A rename keeps the folder's inode, so the ref stays right and only the recorded path has to
    // change. That is why this goes through the kit and not through the host's rename().
    ASSERT_EQ(folder.Rename("renamed"), B_OK);
    // In a fresh thread the database alone tells where the folder went.
    std::string resolved;
    std::thread([&] {
        BPath path(&ref);
        // On failure `resolved` stays empty, and the comparison after the join fails.
        if (path.InitCheck() == B_OK)
            resolved = path.Path();
    }).join();
    EXPECT_EQ(resolved, volume.path("renamed/file"));
}

TEST_F(BEntryTest, FileEntryHasItsLeafNameAndKind) {
    BEntry entry(file.c_str());
    // GetName is given no size, so the caller's buffer must have room for B_FILE_NAME_LENGTH
    // characters.
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, "file");
    EXPECT_TRUE(entry.IsFile());
    EXPECT_FALSE(entry.IsDirectory());
}

TEST_F(BEntryTest, ParentIsTheFolderHoldingTheEntry) {
    BEntry entry(file.c_str());
    BEntry parent;
    ASSERT_EQ(entry.GetParent(&parent), B_OK);
    EXPECT_TRUE(parent.IsDirectory());
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(parent.GetName(name), B_OK);
    EXPECT_STREQ(name, "folder");
    // The second form of GetParent sets a BDirectory instead of an entry. Finding "file" in it
    // shows that it is the same folder.
    BDirectory directory;
    ASSERT_EQ(entry.GetParent(&directory), B_OK);
    EXPECT_TRUE(directory.Contains("file"));
}

TEST_F(BEntryTest, RootIsNamedSlashAndHasNoParent) {
    BEntry root("/");
    BEntry parent;
    // The root is the one place where going up ends, so GetParent reports an error instead of
    // giving the root again.
    EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(root.GetName(name), B_OK);
    EXPECT_STREQ(name, "/");
}

TEST_F(BEntryTest, NodeRefAndModificationTimeAreTheFilesOwn) {
    BEntry entry(file.c_str());
    node_ref node;
    ASSERT_EQ(entry.GetNodeRef(&node), B_OK);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // A node_ref names the file's own inode, whereas an entry_ref holds the inode of the folder
    // around it.
    EXPECT_EQ(node, node_ref(st.st_dev, st.st_ino));
    time_t mtime = 0;
    ASSERT_EQ(entry.GetModificationTime(&mtime), B_OK);
    EXPECT_EQ(mtime, st.st_mtime);
}

TEST_F(BEntryTest, LinksAreEntriesUnlessTraversed) {
    std::string link = volume.path("folder/link");
    ASSERT_EQ(symlink("file", link.c_str()), 0);
    BEntry plain(link.c_str());
    EXPECT_TRUE(plain.IsSymLink());
    BEntry traversed(link.c_str(), true);
    ASSERT_EQ(traversed.InitCheck(), B_OK);
    EXPECT_TRUE(traversed.IsFile());
    BPath path(&traversed);
    EXPECT_EQ(std::string(path.Path()), file);
    ASSERT_EQ(symlink("nothing", volume.path("folder/dangling").c_str()), 0);
    // A missing leaf is normally accepted, but a traversed link must lead to something that
    // exists. The same link opened without traversing is valid, as the next line shows.
    EXPECT_EQ(BEntry(volume.path("folder/dangling").c_str(), true).InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BEntry(volume.path("folder/dangling").c_str()).InitCheck(), B_OK);
}

TEST_F(BEntryTest, RemoveFoldersAndMissingEntries) {
    BEntry folder(volume.path("folder").c_str());
    // Remove does not empty a folder, so the file has to go first.
    EXPECT_EQ(folder.Remove(), B_DIRECTORY_NOT_EMPTY);
    ASSERT_EQ(BEntry(file.c_str()).Remove(), B_OK);
    EXPECT_EQ(folder.Remove(), B_OK);
    EXPECT_FALSE(folder.Exists());
    // The entry object outlives what it names: it can be asked again after the removal and then
    // reports that nothing is there.
    EXPECT_EQ(folder.Remove(), B_ENTRY_NOT_FOUND);
}

TEST_F(BEntryTest, EntryInADirectoryObject) {
    BDirectory directory(volume.path("folder").c_str());
    BEntry relative(&directory, "file");
    ASSERT_EQ(relative.InitCheck(), B_OK);
    EXPECT_TRUE(relative.IsFile());
    // An absolute path is taken as it stands and not appended to the directory's path.
    BEntry absolute(&directory, file.c_str());
    EXPECT_TRUE(absolute.IsFile());
}

} // namespace
