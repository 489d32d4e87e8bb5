// Tests of which file a message names and of reading nodes that hold no message text: folders,
// files whose reads fail.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "BPath.h"
#include "ScratchFolder.h"
#include "TestFiles.h"
#include "mMessage822.h"

namespace {

using testing_support::ScratchVolume;

TEST(mMessage822File, MessageFileNameIsTheFileReadOrWritten) {
    ScratchVolume volume;
    mMessage822 message;
    message.AddLine("Message-ID: <named@example.org>");
    message.AddLine("");
    message.AddLine("body");
    EXPECT_EQ(message.GetMessageFileName(), nullptr);
    ASSERT_TRUE(message.StoreMessage());
    ASSERT_NE(message.GetMessageFileName(), nullptr);
    std::string stored = message.GetMessageFileName();
    BPath path(stored.c_str());
    EXPECT_EQ(testing_support::readFile(path.Path()),
              "Message-ID: <named@example.org>\r\n\r\nbody\r\n");

    message.cloneMessage();
    EXPECT_EQ(message.GetMessageFileName(), nullptr);
    ASSERT_TRUE(message.StoreMessage());
    ASSERT_NE(message.GetMessageFileName(), nullptr);
    EXPECT_NE(message.GetMessageFileName(), stored);

    mMessage822 read;
    ASSERT_TRUE(read.ReadMessage(path.Path()));
    EXPECT_STREQ(read.GetMessageFileName(), path.Path());
}

TEST(mMessage822File, FileNameOfAStoreThatCouldNotCreateItsFileIsNull) {
    ScratchVolume volume;
    // The store's root is a file, so no day folder and no message file can be made below it.
    ASSERT_EQ(mkdir(volume.path("home").c_str(), 0755), 0);
    FILE* blocker = fopen(volume.path("home/messages").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    fclose(blocker);
    mMessage822 message;
    message.AddLine("Message-ID: <blocked@example.org>");
    EXPECT_FALSE(message.StoreMessage());
    EXPECT_EQ(message.GetMessageFileName(), nullptr);
}

TEST(mMessage822File, ReadingANodeWithoutMessageTextFails) {
    ScratchVolume volume;
    ASSERT_EQ(mkdir(volume.path("folder").c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"a folder", volume.path("folder")},
        // Reading the process's memory at offset 0 fails with EIO: a read error.
        {"a file whose read fails", "/proc/self/mem"},
        {"a missing file", volume.path("missing")},
    };
    for (const auto& entry : cases) {
        mMessage822 message;
        EXPECT_FALSE(message.ReadMessage(entry.path.c_str())) << entry.what;
    }
}

} // namespace
