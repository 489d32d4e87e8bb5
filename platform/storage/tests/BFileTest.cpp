// Tests of BFile (open modes, reading, writing, positions, sizes) and of BNode's lock.
#include "BFile.h"
#include "BDirectory.h"
#include "BEntry.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using storage_testing::TemporaryVolume;
using storage_testing::writeFile;

class BFileTest : public ::testing::Test {
protected:
    TemporaryVolume volume;
};

TEST_F(BFileTest, OpenModesAreTheHostFlags) {
    EXPECT_EQ(static_cast<int>(B_READ_ONLY), O_RDONLY);
    EXPECT_EQ(static_cast<int>(B_WRITE_ONLY), O_WRONLY);
    EXPECT_EQ(static_cast<int>(B_READ_WRITE), O_RDWR);
    EXPECT_EQ(static_cast<int>(B_CREATE_FILE), O_CREAT);
    EXPECT_EQ(static_cast<int>(B_ERASE_FILE), O_TRUNC);
    EXPECT_EQ(static_cast<int>(B_FAIL_IF_EXISTS), O_EXCL);
    EXPECT_EQ(static_cast<int>(B_OPEN_AT_END), O_APPEND);
}

TEST_F(BFileTest, OpeningFollowsTheModes) {
    std::string path = volume.path("file");
    struct Case {
        uint32 mode;
        bool exists;
        status_t expected;
        bool readable, writable;
    };
    const std::vector<Case> cases = {
        {B_READ_ONLY, false, B_ENTRY_NOT_FOUND, false, false},
        {B_WRITE_ONLY | B_CREATE_FILE, false, B_OK, false, true},
        {B_READ_ONLY, true, B_OK, true, false},
        {B_READ_WRITE, true, B_OK, true, true},
        {B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, true, B_FILE_EXISTS, false, false},
        {B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, false, B_OK, true, true},
    };
    for (const Case& c : cases) {
        unlink(path.c_str());
        if (c.exists) {
            ASSERT_TRUE(writeFile(path, "x"));
        }
        BFile file(path.c_str(), c.mode);
        EXPECT_EQ(file.InitCheck(), c.expected) << c.mode;
        EXPECT_EQ(file.IsReadable(), c.readable) << c.mode;
        EXPECT_EQ(file.IsWritable(), c.writable) << c.mode;
    }
    ASSERT_EQ(mkdir(volume.path("folder").c_str(), 0755), 0);
    EXPECT_EQ(BFile(volume.path("folder").c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
    EXPECT_EQ(BFile(volume.path("folder").c_str(), B_READ_WRITE).InitCheck(), B_IS_A_DIRECTORY);
}

TEST_F(BFileTest, ReadWriteSeekAndSize) {
    BFile file(volume.path("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Position(), 11);
    EXPECT_EQ(file.Seek(6, SEEK_SET), 6);
    char buffer[16] = {};
    ASSERT_EQ(file.Read(buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(file.WriteAt(0, "HELLO", 5), 5);
    EXPECT_EQ(file.Position(), 11);
    ASSERT_EQ(file.ReadAt(0, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "HELLO");
    EXPECT_EQ(file.Seek(-5, SEEK_END), 6);
    EXPECT_EQ(file.Seek(-100, SEEK_SET), B_BAD_VALUE);
    off_t size = 0;
    ASSERT_EQ(file.SetSize(4), B_OK);
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(file.ReadAt(-1, buffer, 1), B_BAD_VALUE);
    BFile readOnly(volume.path("data").c_str(), B_READ_ONLY);
    EXPECT_LT(readOnly.Write("x", 1), 0);
    BFile unset;
    EXPECT_EQ(unset.Read(buffer, 1), B_NO_INIT);
}

TEST_F(BFileTest, OpenAtEndAppends) {
    std::string path = volume.path("log");
    ASSERT_TRUE(writeFile(path, "first\n"));
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
        ASSERT_EQ(file.Write("second\n", 7), 7);
    }
    BFile file(path.c_str(), B_READ_ONLY);
    char buffer[32] = {};
    ASSERT_EQ(file.Read(buffer, sizeof(buffer)), 13);
    EXPECT_STREQ(buffer, "first\nsecond\n");
}

TEST_F(BFileTest, OpensFromEntryRefAndFolder) {
    ASSERT_EQ(mkdir(volume.path("folder").c_str(), 0755), 0);
    std::string path = volume.path("folder/file");
    ASSERT_TRUE(writeFile(path, "abc"));
    BEntry entry(path.c_str());
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    BDirectory folder(volume.path("folder").c_str());
    BFile byEntry(&entry, B_READ_ONLY), byRef(&ref, B_READ_ONLY),
        byFolder(&folder, "file", B_READ_ONLY), byBoot("/boot/folder/file", B_READ_ONLY);
    for (BFile* file : {&byEntry, &byRef, &byFolder, &byBoot}) {
        ASSERT_EQ(file->InitCheck(), B_OK);
        char buffer[4] = {};
        EXPECT_EQ(file->Read(buffer, 3), 3);
        EXPECT_STREQ(buffer, "abc");
    }
}

TEST_F(BFileTest, LockIsExclusiveAcrossObjectsUntilReleased) {
    std::string path = volume.path("settings");
    ASSERT_TRUE(writeFile(path));
    BFile writer(path.c_str(), B_WRITE_ONLY);
    BNode other(path.c_str());
    ASSERT_EQ(writer.Lock(), B_OK);
    EXPECT_EQ(other.Lock(), B_BUSY);
    status_t fromThread = B_ERROR;
    std::thread([&] { fromThread = BNode(path.c_str()).Lock(); }).join();
    EXPECT_EQ(fromThread, B_BUSY);
    EXPECT_EQ(other.Unlock(), B_BAD_VALUE);
    ASSERT_EQ(writer.Unlock(), B_OK);
    EXPECT_EQ(other.Lock(), B_OK);
    EXPECT_EQ(writer.Lock(), B_BUSY);
    other.Unset(); // closing releases the lock
    EXPECT_EQ(writer.Lock(), B_OK);
}

} // namespace
