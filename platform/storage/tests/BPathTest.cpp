// Tests of BPath: "/boot" mapping onto the root folder, normalisation, leaves, parents and
// paths from entries and refs.
#include "BPath.h"
#include "BEntry.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using storage_testing::TemporaryVolume;
using storage_testing::writeFile;

// Creates the folders "home" and "home/config" on a temporary volume, which is what "/boot" stands
// for in these tests. Expected values are built with volume.path, since the root differs from the
// literal "/boot".
class BPathTest : public ::testing::Test {
protected:
    // mkdir makes one level at a time, so "home" has to come before "home/config".
    void SetUp() override {
        ASSERT_EQ(mkdir(volume.path("home").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(volume.path("home/config").c_str(), 0755), 0);
    }

    TemporaryVolume volume;
};

// Covers the mapping together with the clean-up of ".", "..", doubled and trailing slashes.
TEST_F(BPathTest, BootPathsNameTheRootFolder) {
    struct Case {
        const char* given;
        const char* leaf;
        std::string expected;
    };
    // Only the whole component "/boot" is replaced: "/bootleg/x" shares its first five characters
    // and must stay as it is. "messages/001" doesn't exist, so a path that needs no clean-up is
    // accepted unchecked.
    const std::vector<Case> cases = {
        {"/boot", nullptr, volume.root()},
        {"/boot/home", nullptr, volume.path("home")},
        {"/boot/home/messages/001", nullptr, volume.path("home/messages/001")},
        {"/boot/home", "config", volume.path("home/config")},
        {"/boot/home/./config/../config", nullptr, volume.path("home/config")},
        {"/boot//home/", nullptr, volume.path("home")},
        {"/bootleg/x", nullptr, "/bootleg/x"},
        {"/tmp/elsewhere", nullptr, "/tmp/elsewhere"},
    };
    for (const Case& c : cases) {
        BPath path(c.given, c.leaf);
        ASSERT_EQ(path.InitCheck(), B_OK) << c.given;
        EXPECT_EQ(std::string(path.Path()), c.expected) << c.given;
    }
}

TEST_F(BPathTest, NormalisingNeedsTheFolderToExist) {
    // The ".." forces normalisation, which needs the folder "home" but not the leaf, so a name
    // that is yet to be created still gives a valid path.
    BPath fine("/boot/home/config/../missing-leaf");
    ASSERT_EQ(fine.InitCheck(), B_OK);
    EXPECT_EQ(std::string(fine.Path()), volume.path("home/missing-leaf"));
    BPath missing("/boot/nowhere/../x/y/");
    EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(missing.Path(), nullptr);
    // This path has nothing to clean up, so the third argument is what asks for normalisation, and
    // the missing folder then becomes an error.
    BPath asked(volume.path("home/nothing/leaf").c_str(), nullptr, true);
    EXPECT_EQ(asked.InitCheck(), B_ENTRY_NOT_FOUND);
    // Without normalisation nothing is checked.
    BPath unchecked(volume.path("home/nothing/leaf").c_str());
    EXPECT_EQ(unchecked.InitCheck(), B_OK);
}

// The link is in the folder part of the path, and the result must name its target. The comparison
// depends on volume.path itself giving a path free of links.
TEST_F(BPathTest, LinksInTheFolderAreResolvedWhenNormalising) {
    ASSERT_EQ(symlink(volume.path("home").c_str(), volume.path("alias").c_str()), 0);
    BPath path(volume.path("alias/config").c_str(), nullptr, true);
    ASSERT_EQ(path.InitCheck(), B_OK);
    EXPECT_EQ(std::string(path.Path()), volume.path("home/config"));
}

TEST_F(BPathTest, RelativePathsStartAtTheCurrentFolder) {
    // The current folder belongs to the whole process, so it is saved here and restored before the
    // checks that could leave the test early.
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(volume.path("home").c_str()), 0);
    // The path is made absolute while the folder is still current, so the later chdir back doesn't
    // change it.
    BPath path("config/settings");
    EXPECT_EQ(chdir(previous), 0);
    ASSERT_EQ(path.InitCheck(), B_OK);
    EXPECT_EQ(std::string(path.Path()), volume.path("home/config/settings"));
}

TEST_F(BPathTest, AppendAddsRelativeLeavesAndRefusesAbsoluteOnes) {
    BPath path("/boot/home");
    ASSERT_EQ(path.Append("config"), B_OK);
    ASSERT_EQ(path.Append("settings/Orvane_settings"), B_OK);
    EXPECT_EQ(std::string(path.Path()), volume.path("home/config/settings/Orvane_settings"));
    EXPECT_STREQ(path.Leaf(), "Orvane_settings");
    // An absolute leaf is refused and the path keeps its last good value instead of becoming
    // unset.
    EXPECT_EQ(path.Append("/etc"), B_BAD_VALUE);
    EXPECT_EQ(std::string(path.Path()), volume.path("home/config/settings/Orvane_settings"));
}

TEST_F(BPathTest, ParentDropsTheLeaf) {
    BPath path("/boot/home/config/settings/Orvane_settings");
    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_EQ(std::string(parent.Path()), volume.path("home/config/settings"));
    // The same object is source and result here, so GetParent must be done with its own path
    // before it stores the new one.
    ASSERT_EQ(parent.GetParent(&parent), B_OK);
    EXPECT_EQ(std::string(parent.Path()), volume.path("home/config"));
    // The parent of a top-level name is "/" and not an empty string, although cutting at the last
    // slash would leave nothing.
    BPath top("/tmp");
    ASSERT_EQ(top.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/");
}

TEST_F(BPathTest, RootHasAnEmptyLeafAndNoParent) {
    BPath root("/");
    EXPECT_STREQ(root.Leaf(), "");
    BPath parent;
    EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(BPathTest, BadArgumentsAndUnset) {
    EXPECT_EQ(BPath().InitCheck(), B_NO_INIT);
    EXPECT_EQ(BPath().Path(), nullptr);
    EXPECT_EQ(BPath().Leaf(), nullptr);
    // The cast chooses the string constructor, since a bare null pointer would fit the entry and
    // ref constructors too.
    EXPECT_EQ(BPath(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath("").InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath("/boot/home", "/absolute").InitCheck(), B_BAD_VALUE);
    // The copy must hold its own path: unsetting the original leaves it intact.
    BPath path("/boot/home");
    BPath copy(path);
    path.Unset();
    EXPECT_EQ(path.InitCheck(), B_NO_INIT);
    EXPECT_EQ(std::string(copy.Path()), volume.path("home"));
}

// Opens the entry through "/boot" and expects the real path from both the entry and its ref. An
// unset entry passes its B_NO_INIT on to the path.
TEST_F(BPathTest, FromEntryAndRef) {
    std::string file = volume.path("home/config/file");
    ASSERT_TRUE(writeFile(file));
    BEntry entry("/boot/home/config/file");
    ASSERT_EQ(entry.InitCheck(), B_OK);
    BPath fromEntry(&entry);
    ASSERT_EQ(fromEntry.InitCheck(), B_OK);
    EXPECT_EQ(std::string(fromEntry.Path()), file);
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    BPath fromRef(&ref);
    ASSERT_EQ(fromRef.InitCheck(), B_OK);
    EXPECT_EQ(std::string(fromRef.Path()), file);
    BEntry unset;
    EXPECT_EQ(BPath(&unset).InitCheck(), B_NO_INIT);
}

} // namespace
