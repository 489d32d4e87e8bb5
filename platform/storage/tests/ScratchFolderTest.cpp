// Tests of the tests' scratch folders: a made folder goes with everything in it, and one that
// cannot be made fails the test and leaves every existing folder alone.
#include "BFile.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "StorageTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

using storage_testing::TemporaryFolder;
using storage_testing::TemporaryVolume;
using storage_testing::writeFile;
using testing_support::ScratchVolume;

// mkdtemp cannot make a folder below a file.
const char kImpossible[] = "../dev/null/kessaly";

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(ScratchFolderTest, VolumeIsTheRootUntilItGoesWithEverythingInIt) {
    // The root before: none, or another volume's (a fixture inside a fixture).
    const char* const before[] = {nullptr, "/tmp/kessaly-outer-volume"};
    for (const char* previous : before) {
        if (previous != nullptr)
            setenv("KESSALY_ROOT", previous, 1);
        else
            unsetenv("KESSALY_ROOT");
        std::string root;
        {
            TemporaryVolume volume;
            root = volume.root();
            ASSERT_TRUE(volume.wasMade());
            EXPECT_EQ(root.rfind("/tmp/kessaly-test-", 0), 0u) << root;
            ASSERT_NE(getenv("KESSALY_ROOT"), nullptr);
            EXPECT_EQ(std::string(getenv("KESSALY_ROOT")), root);
            ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
            BFile file(volume.path("mail/message").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
            ASSERT_EQ(file.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "New", 4), 4);
        }
        EXPECT_FALSE(exists(root));
        const char* after = getenv("KESSALY_ROOT");
        if (previous == nullptr)
            EXPECT_EQ(after, nullptr);
        else
            EXPECT_STREQ(after, previous);
    }
    unsetenv("KESSALY_ROOT");
}

TEST(ScratchFolderTest, FolderThatCannotBeMadeFailsTheTest) {
    EXPECT_NONFATAL_FAILURE({ TemporaryFolder folder(kImpossible); },
                            "cannot make a temporary folder");
    EXPECT_NONFATAL_FAILURE({ TemporaryVolume volume(kImpossible); },
                            "cannot make a temporary volume");
}

TEST(ScratchFolderTest, VolumeThatCannotBeMadeHoldsNothingAndRemovesNothing) {
    ScratchVolume volume(kImpossible);
    EXPECT_FALSE(volume.wasMade());
    EXPECT_EQ(volume.error(), ENOTDIR);
    // The kit finds no volume there and can make nothing in it.
    BVolume boot;
    EXPECT_EQ(BVolumeRoster().GetBootVolume(&boot), B_NOT_A_DIRECTORY);
    EXPECT_FALSE(writeFile(volume.path("message")));
    BFile file(volume.path("message").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    EXPECT_NE(file.InitCheck(), B_OK);
    EXPECT_FALSE(exists(volume.root()));
    // Folders it did not make outlive it.
    TemporaryFolder other;
    ASSERT_TRUE(writeFile(other.path("kept")));
    { ScratchVolume failed(kImpossible); }
    EXPECT_TRUE(exists(other.path("kept")));
    EXPECT_TRUE(exists("/tmp"));
}

} // namespace
