// Tests of BDirectory: opening, creating folders and files, sorted listing, refs, counting and
// Contains.
#include "BDirectory.h"
#include "BEntry.h"
#include "BFile.h"
#include "BPath.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using storage_testing::TemporaryVolume;
using storage_testing::writeFile;

// gtest builds a new fixture for each test, so every test starts on its own volume and names such
// as "file" or "sub" can be reused freely. Tests reach that volume by two routes: volume.path()
// gives the host path for direct calls such as mkdir and symlink, while paths under "/boot" go
// through the kit and have to land in the same folder.
class BDirectoryTest : public ::testing::Test {
protected:
    TemporaryVolume volume;
};

TEST_F(BDirectoryTest, SetToTellsMissingFoldersAndOtherNodes) {
    std::string file = volume.path("file");
    ASSERT_TRUE(writeFile(file));
    BDirectory directory;
    // Nothing has created "home" on this volume, so the path breaks off at a missing folder. The
    // same object is set again on the next lines, so a failed SetTo must not spoil a later one.
    EXPECT_EQ(directory.SetTo("/boot/home/messages/001"), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(directory.SetTo(file.c_str()), B_NOT_A_DIRECTORY);
    EXPECT_EQ(directory.SetTo("/boot"), B_OK);
    EXPECT_EQ(directory.InitCheck(), B_OK);
}

TEST_F(BDirectoryTest, CreateDirectoryAndFile) {
    BDirectory root("/boot");
    ASSERT_EQ(root.InitCheck(), B_OK);
    BDirectory messages;
    ASSERT_EQ(root.CreateDirectory("home", nullptr), B_OK);
    // An absolute path is accepted although the call is made on root. Only the last component is
    // created, so "home" has to exist first; "missing/deeper" below fails for that reason.
    ASSERT_EQ(root.CreateDirectory("/boot/home/messages", &messages), B_OK);
    EXPECT_EQ(messages.InitCheck(), B_OK);
    EXPECT_EQ(root.CreateDirectory("home", nullptr), B_FILE_EXISTS);
    EXPECT_EQ(root.CreateDirectory("missing/deeper", nullptr), B_ENTRY_NOT_FOUND);
    BFile file;
    ASSERT_EQ(messages.CreateFile("001", &file), B_OK);
    EXPECT_TRUE(file.IsWritable());
    EXPECT_EQ(file.Write("x", 1), 1);
    // The third argument turns an existing file into an error. Left out, as two lines below, the
    // same call opens the file and empties it, so the byte written above is gone and the size is
    // 0.
    EXPECT_EQ(messages.CreateFile("001", nullptr, true), B_FILE_EXISTS);
    ASSERT_EQ(messages.CreateFile("001", &file), B_OK); // erases
    off_t size = -1;
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 0);
}

TEST_F(BDirectoryTest, EntriesComeSortedWithoutDotsUntilEntryNotFound) {
    // The names tell byte order from alphabetical order. std::sort compares bytes, which gives
    // ".hidden", "001", "Alpha", "_under", "beta", "middle", "zeta"; ignoring case would move
    // "_under".
    const std::vector<std::string> names = {"zeta", "Alpha", "beta", "001", "_under", ".hidden"};
    for (const std::string& name : names)
        ASSERT_TRUE(writeFile(volume.path(name)));
    ASSERT_EQ(mkdir(volume.path("middle").c_str(), 0755), 0);
    std::vector<std::string> expected(names);
    expected.push_back("middle");
    std::sort(expected.begin(), expected.end());
    BDirectory directory(volume.root().c_str());
    // Six files and one folder make 7, without "." and "..". Counting comes before the first pass,
    // which still has to start at the first entry.
    EXPECT_EQ(directory.CountEntries(), static_cast<int32>(expected.size()));
    for (int pass = 0; pass < 2; pass++) {
        std::vector<std::string> listed;
        BEntry entry;
        while (directory.GetNextEntry(&entry) == B_OK) {
            char name[B_FILE_NAME_LENGTH];
            ASSERT_EQ(entry.GetName(name), B_OK);
            listed.push_back(name);
        }
        EXPECT_EQ(listed, expected);
        BEntry end;
        // The loop above ends on any status but B_OK, so one more call pins down which status
        // marks the end.
        EXPECT_EQ(directory.GetNextEntry(&end), B_ENTRY_NOT_FOUND);
        // Rewind prepares the second pass and, after that one, the GetNextRef loop below.
        EXPECT_EQ(directory.Rewind(), B_OK);
    }
    std::vector<std::string> byRef;
    entry_ref ref;
    while (directory.GetNextRef(&ref) == B_OK) {
        byRef.push_back(ref.name);
        BPath path(&ref);
        ASSERT_EQ(path.InitCheck(), B_OK);
        EXPECT_EQ(std::string(path.Path()), volume.path(ref.name));
    }
    EXPECT_EQ(byRef, expected);
}

TEST_F(BDirectoryTest, LinkedFoldersOpenByPathButNotAsEntry) {
    ASSERT_EQ(mkdir(volume.path("real").c_str(), 0755), 0);
    // The target is relative to the folder holding the link, so "alias" leads to its sibling
    // "real".
    ASSERT_EQ(symlink("real", volume.path("alias").c_str()), 0);
    ASSERT_EQ(BDirectory(volume.path("alias").c_str()).InitCheck(), B_OK);
    BEntry alias(volume.path("alias").c_str());
    // The entry was made without traversing, so it stands for the link itself, which is no folder.
    EXPECT_EQ(BDirectory(&alias).InitCheck(), B_NOT_A_DIRECTORY);
    BEntry real(volume.path("real").c_str());
    BDirectory fromEntry(&real);
    ASSERT_EQ(fromEntry.InitCheck(), B_OK);
    BEntry back;
    ASSERT_EQ(fromEntry.GetEntry(&back), B_OK);
    BPath path(&back);
    EXPECT_EQ(std::string(path.Path()), volume.path("real"));
    // Traversing links while listing.
    ASSERT_TRUE(writeFile(volume.path("real/file")));
    ASSERT_EQ(symlink("real/file", volume.path("link").c_str()), 0);
    BDirectory root(volume.root().c_str());
    BEntry entry;
    int links = 0;
    // The volume now holds "real", "alias" and "link". With true as the second argument both links
    // are replaced by their targets, so none is counted; without it the sum would be 2.
    while (root.GetNextEntry(&entry, true) == B_OK)
        links += entry.IsSymLink() ? 1 : 0;
    EXPECT_EQ(links, 0);
}

TEST_F(BDirectoryTest, ContainsChecksPlaceAndKind) {
    ASSERT_EQ(mkdir(volume.path("sub").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(volume.path("sub/file")));
    ASSERT_EQ(symlink("file", volume.path("sub/link").c_str()), 0);
    BDirectory directory(volume.root().c_str());
    struct Case {
        std::string path;
        int32 flags;
        bool expected;
    };
    // The flags are matched against the node itself, so "sub/link" counts as a link and not as the
    // file it leads to. "sub/../.." climbs from "sub" to the root and then one level above it, so
    // it lies outside although it begins inside.
    const std::vector<Case> cases = {
        {"sub", B_ANY_NODE, true},
        {"sub", B_DIRECTORY_NODE, true},
        {"sub", B_FILE_NODE, false},
        {"sub/file", B_FILE_NODE, true},
        {"sub/file", B_SYMLINK_NODE, false},
        {"sub/link", B_SYMLINK_NODE, true},
        {"sub/link", B_FILE_NODE, false},
        {"missing", B_ANY_NODE, false},
        {volume.path("sub/file"), B_ANY_NODE, true},
        {"/tmp", B_ANY_NODE, false},
        {"sub/../..", B_ANY_NODE, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(directory.Contains(c.path.c_str(), c.flags), c.expected) << c.path;
}

} // namespace
