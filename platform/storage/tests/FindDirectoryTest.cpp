// Tests of find_directory: standard folders below the root, overrides from the environment,
// the create flag and the buffer form.
#include "FindDirectory.h"
#include "BPath.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using storage_testing::TemporaryVolume;

bool isFolder(const std::string& path) {
    struct stat st;
    // A missing path and a plain file both give false; a symbolic link to a folder gives true,
    // because stat follows it.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FindDirectoryTest : public ::testing::Test {
protected:
    // Constructing the volume also makes it the root that find_directory uses, so the expected
    // paths can be built with volume.path.
    TemporaryVolume volume;
};

TEST_F(FindDirectoryTest, StandardFoldersLieBelowTheRootAndAreNotCreated) {
    struct Case {
        directory_which which;
        int value;
        const char* below;
    };
    // The numbers are pinned along with the paths, so a reordered enum fails here. Note that the
    // common settings lie below "system", while the common add-ons lie below "common".
    const std::vector<Case> cases = {
        {B_BEOS_ADDONS_DIRECTORY, 1002, "system/add-ons"},
        {B_COMMON_ADDONS_DIRECTORY, 2002, "common/add-ons"},
        {B_COMMON_SETTINGS_DIRECTORY, 2010, "system/settings"},
        {B_USER_DIRECTORY, 3000, "home"},
        {B_USER_CONFIG_DIRECTORY, 3001, "home/config"},
        {B_USER_ADDONS_DIRECTORY, 3002, "home/config/add-ons"},
        {B_USER_SETTINGS_DIRECTORY, 3006, "home/config/settings"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.which), c.value);
        BPath path;
        ASSERT_EQ(find_directory(c.which, &path), B_OK) << c.value;
        EXPECT_EQ(std::string(path.Path()), volume.path(c.below)) << c.value;
        // The call succeeds for a folder that does not exist: without the create flag, B_OK says
        // where it belongs, not that it is there.
        EXPECT_FALSE(isFolder(path.Path())) << c.value;
    }
    BPath path;
    EXPECT_EQ(find_directory(static_cast<directory_which>(9999), &path), B_BAD_VALUE);
    EXPECT_EQ(find_directory(B_USER_DIRECTORY, nullptr), B_BAD_VALUE);
}

TEST_F(FindDirectoryTest, CreateMakesEveryMissingFolder) {
    BPath path;
    // None of the three levels "home", "config" and "settings" exists yet, so creating just the
    // last one would fail.
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
    EXPECT_TRUE(isFolder(volume.path("home/config/settings")));
    // With the folder already there the same call must still succeed, so callers can pass the
    // create flag each time.
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
}

TEST_F(FindDirectoryTest, EnvironmentOverridesOneFolder) {
    std::string elsewhere = volume.path("elsewhere/settings");
    setenv("KESSALY_USER_SETTINGS_DIRECTORY", elsewhere.c_str(), 1);
    BPath settings, home;
    // Results are only stored for now. A fatal assertion here would leave the test with the
    // variable still set, and later tests in this process would see the override.
    status_t found = find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true);
    status_t foundHome = find_directory(B_USER_DIRECTORY, &home);
    // A leading "/boot" in an override stands for the root folder, so this one must come out as
    // "moved" below the volume.
    setenv("KESSALY_USER_SETTINGS_DIRECTORY", "/boot/moved", 1);
    BPath boot;
    status_t foundBoot = find_directory(B_USER_SETTINGS_DIRECTORY, &boot);
    unsetenv("KESSALY_USER_SETTINGS_DIRECTORY");
    ASSERT_EQ(found, B_OK);
    EXPECT_EQ(std::string(settings.Path()), elsewhere);
    EXPECT_TRUE(isFolder(elsewhere));
    ASSERT_EQ(foundHome, B_OK);
    // The override of the settings folder leaves its parent folder where it was.
    EXPECT_EQ(std::string(home.Path()), volume.path("home"));
    ASSERT_EQ(foundBoot, B_OK);
    EXPECT_EQ(std::string(boot.Path()), volume.path("moved"));
}

TEST_F(FindDirectoryTest, BufferFormFitsOrRefuses) {
    char buffer[1281];
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, 0, false, buffer, sizeof(buffer)), B_OK);
    EXPECT_EQ(std::string(buffer), volume.path("home/config/settings"));
    // The part below the root alone, "home/config/settings", has 20 characters, so 8 bytes can
    // never hold the path. The call must refuse rather than cut it short.
    char tiny[8];
    EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, 0, false, tiny, sizeof(tiny)),
              B_NAME_TOO_LONG);
}

TEST_F(FindDirectoryTest, BootVolumeIsTheRootFoldersDevice) {
    BVolumeRoster roster;
    BVolume boot;
    ASSERT_EQ(roster.GetBootVolume(&boot), B_OK);
    struct stat st;
    ASSERT_EQ(stat(volume.root().c_str(), &st), 0);
    EXPECT_EQ(boot.Device(), st.st_dev);
    EXPECT_TRUE(boot.KnowsQuery());
    EXPECT_TRUE(boot.KnowsAttr());
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(boot.GetName(name), B_OK);
    // The name is fixed and does not follow the name of the root folder.
    EXPECT_STREQ(name, "boot");
    // A device number that matches no volume and a volume never given one are told apart by their
    // status.
    EXPECT_EQ(BVolume(st.st_dev + 12345).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BVolume().InitCheck(), B_NO_INIT);
    BPath path;
    EXPECT_EQ(find_directory(B_USER_DIRECTORY, &path, false, &boot), B_OK);
}

TEST_F(FindDirectoryTest, NewRootIsSeenAtOnce) {
    BPath first;
    // This first lookup gives an implementation that caches the root the chance to do so; the next
    // one must not be answered from such a cache.
    ASSERT_EQ(find_directory(B_USER_DIRECTORY, &first), B_OK);
    {
        TemporaryVolume other;
        BPath second;
        ASSERT_EQ(find_directory(B_USER_DIRECTORY, &second), B_OK);
        EXPECT_EQ(std::string(second.Path()), other.path("home"));
    }
    // The root is set back by hand, so the last check does not depend on what the inner volume
    // left in the environment.
    setenv("KESSALY_ROOT", volume.root().c_str(), 1);
    BPath again;
    ASSERT_EQ(find_directory(B_USER_DIRECTORY, &again), B_OK);
    EXPECT_EQ(std::string(again.Path()), volume.path("home"));
}

} // namespace
