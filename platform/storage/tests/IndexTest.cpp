// Tests of the volume's indices: creation once, persistence, listing, stat and removal.
#include "AttributeStore.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "StorageTestSupport.h"
#include "fs_index.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using storage_testing::TemporaryVolume;

// Runs the index calls against a temporary volume that the fixture makes anew for each test. SetUp
// takes the device number from the boot volume, and the tests hand that number to the create,
// stat, remove and list calls, checking status codes and names. listIndices drains one directory
// handle into a vector and closes it. It returns an empty vector both for a volume without indices
// and for a directory that cannot be opened, so an empty result does not tell the two apart.
std::vector<std::string> listIndices(dev_t device) {
    std::vector<std::string> names;
    fs_index_dir* dir = fs_open_index_dir(device);
    if (dir == nullptr)
        return names;
    while (struct dirent* entry = fs_read_index_dir(dir))
        names.push_back(entry->d_name);
    fs_close_index_dir(dir);
    return names;
}

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        BVolume boot;
        // The volume member is constructed before SetUp runs, so the boot volume found here is the
        // temporary one. A fatal failure here skips the test body.
        ASSERT_EQ(BVolumeRoster().GetBootVolume(&boot), B_OK);
        device = boot.Device();
    }

    TemporaryVolume volume;
    dev_t device = 0;
};

TEST_F(IndexTest, SecondCreateFindsTheIndexInAnyConnection) {
    ASSERT_EQ(fs_create_index(device, "Kessaly:status", B_STRING_TYPE, 0), B_OK);
    EXPECT_EQ(fs_create_index(device, "Kessaly:status", B_STRING_TYPE, 0), B_FILE_EXISTS);
    status_t again = B_ERROR;
    // Stores are obtained per thread, so a new thread has to learn of the index from the volume.
    // join() comes before again is read.
    std::thread([&] {
        again = fs_create_index(device, "Kessaly:status", B_STRING_TYPE, 0);
    }).join();
    EXPECT_EQ(again, B_FILE_EXISTS);
    ASSERT_EQ(fs_create_index(device, "Kessaly:target", B_STRING_TYPE, 0), B_OK);
    std::vector<std::string> names;
    std::thread([&] { names = listIndices(device); }).join();
    EXPECT_EQ(names, (std::vector<std::string>{"Kessaly:status", "Kessaly:target"}));
}

TEST_F(IndexTest, IndicesBelongToTheirVolume) {
    ASSERT_EQ(fs_create_index(device, "Kessaly:status", B_STRING_TYPE, 0), B_OK);
    {
        // While this second volume exists it is the boot volume, and the index made in the first
        // must not show in it.
        TemporaryVolume other;
        BVolume boot;
        ASSERT_EQ(BVolumeRoster().GetBootVolume(&boot), B_OK);
        EXPECT_TRUE(listIndices(boot.Device()).empty());
    }
    // Points the root back at the first volume before its device number is used again.
    setenv("KESSALY_ROOT", volume.root().c_str(), 1);
    EXPECT_EQ(listIndices(device), std::vector<std::string>{"Kessaly:status"});
}

TEST_F(IndexTest, StatGivesTheTypeAndCreationOfAnIndex) {
    ASSERT_EQ(fs_create_index(device, "Message822:Date", B_TIME_TYPE, 0), B_OK);
    index_info info;
    ASSERT_EQ(fs_stat_index(device, "Message822:Date", &info), B_OK);
    EXPECT_EQ(info.type, static_cast<uint32>(B_TIME_TYPE));
    EXPECT_EQ(info.size, 0);
    EXPECT_GT(info.creation_time, 0);
    EXPECT_EQ(fs_stat_index(device, "missing", &info), B_ENTRY_NOT_FOUND);
}

TEST_F(IndexTest, RemovedIndexIsGone) {
    ASSERT_EQ(fs_create_index(device, "Message822:Date", B_TIME_TYPE, 0), B_OK);
    EXPECT_EQ(fs_remove_index(device, "Message822:Date"), B_OK);
    // The second removal must fail, which shows that the first one deleted something.
    EXPECT_EQ(fs_remove_index(device, "Message822:Date"), B_ENTRY_NOT_FOUND);
    EXPECT_TRUE(listIndices(device).empty());
}

TEST_F(IndexTest, LongNamesAndUnknownVolumesAreRefused) {
    // The limit lies between these two calls: 255 characters are accepted, 256 are not.
    EXPECT_EQ(fs_create_index(device, std::string(256, 'i').c_str(), B_STRING_TYPE, 0),
              B_NAME_TOO_LONG);
    EXPECT_EQ(fs_create_index(device, std::string(255, 'i').c_str(), B_STRING_TYPE, 0), B_OK);
    EXPECT_EQ(fs_create_index(device + 777, "other", B_STRING_TYPE, 0), B_BAD_VALUE);
    EXPECT_EQ(fs_open_index_dir(device + 777), nullptr);
    EXPECT_EQ(fs_read_index_dir(nullptr), nullptr);
}

TEST_F(IndexTest, ListingCanBeRewound) {
    // Created out of order, so the a, b, c expected below must come from the listing itself.
    for (const char* name : {"b", "a", "c"})
        ASSERT_EQ(fs_create_index(device, name, B_STRING_TYPE, 0), B_OK);
    fs_index_dir* dir = fs_open_index_dir(device);
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> first, second;
    while (struct dirent* entry = fs_read_index_dir(dir))
        first.push_back(entry->d_name);
    fs_rewind_index_dir(dir);
    while (struct dirent* entry = fs_read_index_dir(dir))
        second.push_back(entry->d_name);
    EXPECT_EQ(fs_close_index_dir(dir), B_OK);
    EXPECT_EQ(first, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(second, first);
}

} // namespace
