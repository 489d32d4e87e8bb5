// The memory and file-descriptor streams: reading, writing past the end, seeking, sizes and
// the errors of a file that does not open.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "BFileDescriptorIO.h"
#include "BMallocIO.h"
#include "Errors.h"

namespace {

// The same behaviour from both streams.
void exerciseStream(BPositionIO& io) {
    // Leaves "hello" in bytes 0 to 4 and the position at 5. The checks below build on each other,
    // so their order matters.
    EXPECT_EQ(io.Write("hello", 5), 5);
    EXPECT_EQ(io.Position(), 5);
    // Past the end: the gap reads as zero bytes.
    EXPECT_EQ(io.WriteAt(8, "xy", 2), 2);
    off_t size = 0;
    EXPECT_EQ(io.GetSize(&size), B_OK);
    EXPECT_EQ(size, 10);
    char buffer[16] = {};
    EXPECT_EQ(io.ReadAt(0, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string("hello\0\0\0xy", 10));
    // Two bytes before the end of 10 is 8, so a read of 5 gets just bytes 8 and 9. The next read
    // is at the end and gives 0, which is not an error.
    EXPECT_EQ(io.Seek(-2, SEEK_END), 8);
    EXPECT_EQ(io.Read(buffer, 5), 2);
    EXPECT_EQ(io.Read(buffer, 5), 0);
    EXPECT_EQ(io.Seek(1, SEEK_SET), 1);
    EXPECT_EQ(io.Seek(2, SEEK_CUR), 3);
    EXPECT_LT(io.Seek(-1, SEEK_SET), 0);
    EXPECT_LT(io.Seek(0, 99), 0);
    EXPECT_LT(io.ReadAt(-1, buffer, 1), 0);
    // Cutting to 3 and growing to 6 must bring zero bytes, not the "lo" that stood at 3 and 4
    // before.
    EXPECT_EQ(io.SetSize(3), B_OK);
    EXPECT_EQ(io.GetSize(&size), B_OK);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(io.SetSize(6), B_OK);
    EXPECT_EQ(io.ReadAt(0, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), std::string("hel\0\0\0", 6));
}

TEST(PositionIOTest, MemoryStream) {
    BMallocIO io;
    // Neither 5 nor 10 is a multiple of 3, so a size rounded up to whole blocks (12 for 10) would
    // fail the checks in exerciseStream.
    io.SetBlockSize(3);
    exerciseStream(io);
    EXPECT_EQ(io.BufferLength(), 6u);
    EXPECT_EQ(memcmp(io.Buffer(), "hel", 3), 0);
    BMallocIO empty;
    EXPECT_EQ(empty.Buffer(), nullptr);
    EXPECT_EQ(empty.BufferLength(), 0u);
}

TEST(PositionIOTest, FileDescriptorStream) {
    char path[] = "/tmp/kessaly-position-io-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream opens the path itself; mkstemp only had to create the file.
    close(fd);
    {
        BFileDescriptorIO io(path, O_RDWR);
        ASSERT_EQ(io.InitCheck(), B_OK);
        exerciseStream(io);
    }
    unlink(path);
}

TEST(PositionIOTest, FileThatDoesNotOpenReportsWhy) {
    BFileDescriptorIO missing("/nonexistent-folder/file", O_RDONLY);
    EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
    char byte;
    EXPECT_LT(missing.Read(&byte, 1), 0);
    EXPECT_LT(missing.ReadAt(0, &byte, 1), 0);
    off_t size;
    EXPECT_LT(missing.GetSize(&size), 0);
    BFileDescriptorIO null(nullptr, O_RDONLY);
    EXPECT_EQ(null.InitCheck(), B_BAD_VALUE);
}

TEST(PositionIOTest, BorrowedDescriptorStaysOpen) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        // Made without a second argument, writer must leave the descriptor open when it goes out
        // of scope. The write of "c" below proves that.
        BFileDescriptorIO writer(pipeEnds[1]);
        EXPECT_EQ(writer.Write("ab", 2), 2);
        // A pipe has no positions.
        EXPECT_LT(writer.Seek(0, SEEK_SET), 0);
    }
    char buffer[2];
    EXPECT_EQ(write(pipeEnds[1], "c", 1), 1); // still open
    BFileDescriptorIO reader(pipeEnds[0], true);
    // The pipe holds "abc" by now; a read of 2 takes "ab" and leaves the "c".
    EXPECT_EQ(reader.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    close(pipeEnds[1]);
}

} // namespace
