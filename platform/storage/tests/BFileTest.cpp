// Tests of BFile (open modes, reading, writing, positions, sizes, use as a BPositionIO by the
// translators) and of BNode's lock.
#include "BFile.h"
#include "BBitmap.h"
#include "BBitmapStream.h"
#include "BDirectory.h"
#include "BEntry.h"
#include "BTranslatorRoster.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using storage_testing::TemporaryVolume;
using storage_testing::writeFile;

// As in the other storage tests, each test has its own empty volume and makes the files it needs.
// Several tests write in an inner scope, so that the first BFile is closed before a second one
// reads the result.
class BFileTest : public ::testing::Test {
protected:
    TemporaryVolume volume;
};

TEST_F(BFileTest, OpenModesAreTheHostFlags) {
    // O_RDONLY is 0 on Linux, so reading only is the absence of the two write modes and cannot be
    // tested for as a bit.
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
    // `exists` says whether the file is there before opening. `readable` and `writable` are what
    // the object must report afterwards; both are false when opening fails, whatever mode was
    // asked for.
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
        // A row may have created the file, so each one starts by removing it. The result is
        // ignored because there may be nothing to remove.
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
    // The host's open() accepts a folder for reading and refuses it only for writing, so the
    // read-only case depends on a check of the node's kind.
    EXPECT_EQ(BFile(volume.path("folder").c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
    EXPECT_EQ(BFile(volume.path("folder").c_str(), B_READ_WRITE).InitCheck(), B_IS_A_DIRECTORY);
}

TEST_F(BFileTest, ReadAndWriteMoveThePositionButTheirAtFormsDoNot) {
    BFile file(volume.path("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Position(), 11);
    EXPECT_EQ(file.Seek(6, SEEK_SET), 6);
    char buffer[16] = {};
    // The read starts at 6 in a file of 11 bytes, so 5 come back although 16 were asked for. The
    // zeroed buffer supplies the terminator that the string comparison needs.
    ASSERT_EQ(file.Read(buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "world");
    // The position was 11 after the read and has to be 11 still, although this write ends at 5.
    EXPECT_EQ(file.WriteAt(0, "HELLO", 5), 5);
    EXPECT_EQ(file.Position(), 11);
    ASSERT_EQ(file.ReadAt(0, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "HELLO");
}

TEST_F(BFileTest, SeekFromTheEndAndSetSizeCutsTheFile) {
    BFile file(volume.path("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("hello world", 11), 11);
    // 5 bytes before the end of 11 is position 6. The cut to 4 bytes below then happens with the
    // position beyond the new end.
    EXPECT_EQ(file.Seek(-5, SEEK_END), 6);
    off_t size = 0;
    ASSERT_EQ(file.SetSize(4), B_OK);
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 4);
}

TEST_F(BFileTest, BadPositionsReadOnlyFilesAndUnsetFilesRefuse) {
    BFile file(volume.path("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("hello world", 11), 11);
    char buffer[16] = {};
    EXPECT_EQ(file.Seek(-100, SEEK_SET), B_BAD_VALUE);
    EXPECT_EQ(file.ReadAt(-1, buffer, 1), B_BAD_VALUE);
    // This opens the file that `file` has just created, so it has to come after it.
    BFile readOnly(volume.path("data").c_str(), B_READ_ONLY);
    // Only the sign is checked: a refused write gives a negative status instead of a byte count.
    EXPECT_LT(readOnly.Write("x", 1), 0);
    BFile unset;
    EXPECT_EQ(unset.Read(buffer, 1), B_NO_INIT);
}

TEST_F(BFileTest, OpenAtEndAppends) {
    std::string path = volume.path("log");
    ASSERT_TRUE(writeFile(path, "first\n"));
    {
        // The 7 bytes must follow the 6 already there, which gives the 13 read below. Without
        // B_OPEN_AT_END they would start at 0 and cover "first" and its line end completely.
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
    // Each object has its own position, so all four read "abc" from the start, whichever way the
    // file was named. The fourth byte of the buffer stays 0 and ends the string.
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
    // Both objects live in one process, so the lock has to belong to the opened object. A lock
    // held per process, like fcntl's record locks, would let the second one in.
    EXPECT_EQ(other.Lock(), B_BUSY);
    status_t fromThread = B_ERROR;
    // The temporary BNode lives only for this statement, so it leaves nothing open that could
    // disturb the steps below.
    std::thread([&] { fromThread = BNode(path.c_str()).Lock(); }).join();
    EXPECT_EQ(fromThread, B_BUSY);
    // An object can release only a lock it holds itself. The refusal must leave the writer's lock
    // alone, which is why the writer's own Unlock still succeeds on the next line.
    EXPECT_EQ(other.Unlock(), B_BAD_VALUE);
    ASSERT_EQ(writer.Unlock(), B_OK);
    EXPECT_EQ(other.Lock(), B_OK);
    // The roles are now swapped: the former holder is refused as well, so the lock does not depend
    // on which object or open mode came first.
    EXPECT_EQ(writer.Lock(), B_BUSY);
    other.Unset(); // closing releases the lock
    EXPECT_EQ(writer.Lock(), B_OK);
}

TEST_F(BFileTest, WritesAndReadsBackThroughPositionIO) {
    std::string path = volume.path("stream");
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        // The calls go through the base class, as a translator makes them, so they test that BFile
        // overrides each one.
        BPositionIO* io = &file;
        ASSERT_EQ(io->Write("0123456789", 10), 10);
        EXPECT_EQ(io->Position(), 10);
        // From here the content goes from "0123456789" to "01ab456789". The seek goes back 3 from
        // 10 to 7, and four bytes written there replace "789" and add one, giving "01ab456XYZW"
        // with 11 bytes. The "!" below makes it 12.
        ASSERT_EQ(io->WriteAt(2, "ab", 2), 2);
        EXPECT_EQ(io->Position(), 10);
        EXPECT_EQ(io->Seek(-3, SEEK_CUR), 7);
        ASSERT_EQ(io->Write("XYZW", 4), 4);
        off_t size = 0;
        ASSERT_EQ(io->GetSize(&size), B_OK);
        EXPECT_EQ(size, 11);
        // As a plain stream of bytes too.
        BDataIO* data = &file;
        ASSERT_EQ(data->Write("!", 1), 1);
    }
    BFile file(path.c_str(), B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    BPositionIO* io = &file;
    off_t size = 0;
    ASSERT_EQ(io->GetSize(&size), B_OK);
    EXPECT_EQ(size, 12);
    char buffer[16] = {};
    // ReadAt stops at the end of the file, so 12 of the 16 bytes come back, and the position stays
    // at 0.
    ASSERT_EQ(io->ReadAt(0, buffer, sizeof(buffer)), 12);
    EXPECT_EQ(std::string(buffer, 12), "01ab456XYZW!");
    EXPECT_EQ(io->Position(), 0);
    EXPECT_EQ(io->Seek(-5, SEEK_END), 7);
    // The buffer still holds the whole file from ReadAt, so it is cleared to make sure that the
    // next bytes come from this read.
    memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(io->Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "XYZ");
    EXPECT_EQ(io->Position(), 10);
    // The position is 10 of 12, so just "W!" is left. Reading once more at the end gives 0, which
    // is not an error.
    ASSERT_EQ(static_cast<BDataIO*>(&file)->Read(buffer, sizeof(buffer)), 2);
    EXPECT_EQ(std::string(buffer, 2), "W!");
    EXPECT_EQ(io->Read(buffer, sizeof(buffer)), 0);
    EXPECT_LT(io->Write("x", 1), 0);
    EXPECT_LT(io->SetSize(0), 0);
}

TEST_F(BFileTest, PositionIOCallsOnAnUnsetFileGiveItsStatus) {
    BFile file;
    BPositionIO* io = &file;
    char buffer[4];
    off_t size = 0;
    EXPECT_EQ(io->Read(buffer, 1), B_NO_INIT);
    EXPECT_EQ(io->Write("x", 1), B_NO_INIT);
    EXPECT_EQ(io->ReadAt(0, buffer, 1), B_NO_INIT);
    EXPECT_EQ(io->WriteAt(0, "x", 1), B_NO_INIT);
    EXPECT_EQ(io->Seek(0, SEEK_SET), B_NO_INIT);
    // Position has no separate status, so the error comes back in place of the offset.
    EXPECT_EQ(io->Position(), B_NO_INIT);
    EXPECT_EQ(io->SetSize(0), B_NO_INIT);
    EXPECT_EQ(io->GetSize(&size), B_NO_INIT);
    // The file is unset here too, yet the answer is B_BAD_VALUE: the null pointer is noticed
    // before the missing file.
    EXPECT_EQ(io->GetSize(nullptr), B_BAD_VALUE);
}

TEST_F(BFileTest, SeekTakesOnlyTheThreeStreamModes) {
    BFile file(volume.path("holes").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("abcdef", 6), 6);
    // `expected` holds either the new position or an error; Seek returns both through the same
    // off_t.
    struct Case {
        off_t position;
        uint32 mode;
        off_t expected;
    };
    // The rows share one file and build on each other, so their order matters: the position goes
    // from 6 to 2, then 3, then 5. The step of -6 would lead to -1 and is refused. Modes 3 and 4
    // have to be filtered out before the host's seek, which would accept them.
    const std::vector<Case> cases = {
        {2, SEEK_SET, 2},     {1, SEEK_CUR, 3}, {-1, SEEK_END, 5}, {-6, SEEK_CUR, B_BAD_VALUE},
        {0, 3, B_BAD_VALUE}, // the host's SEEK_DATA
        {0, 4, B_BAD_VALUE}, // the host's SEEK_HOLE
        {0, 99, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.Seek(c.position, c.mode), c.expected) << c.position << " " << c.mode;
    }
    // A refused seek leaves the position where it was.
    EXPECT_EQ(file.Position(), 5);
}

// A bitmap whose every byte differs from its neighbours, alpha included.
std::unique_ptr<BBitmap> patternBitmap(int32 width, int32 height) {
    // The right and bottom edges of a BRect belong to it, so a width of 9 and a height of 5 give a
    // rectangle from 0,0 to 8,4.
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGBA32);
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    // The values run 7, 36, 65, 94 and wrap at 256, so byte 9 is 268 - 256 = 12. As 29 is odd, a
    // value returns only after 256 bytes, and swapped channels or shifted rows show up in a
    // comparison.
    for (int32 i = 0; i < bitmap->BitsLength(); i++)
        bits[i] = static_cast<uint8>(i * 29 + 7);
    return bitmap;
}

// Decodes an image file into a bitmap; NULL on failure.
std::unique_ptr<BBitmap> loadImage(const std::string& path) {
    BFile file(path.c_str(), B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return nullptr;
    BBitmapStream stream;
    // With no format information passed in, the roster has to identify the file from its content.
    if (BTranslatorRoster::Default()->Translate(&file, nullptr, nullptr, &stream,
                                                B_TRANSLATOR_BITMAP) != B_OK)
        return nullptr;
    BBitmap* bitmap = nullptr;
    // Detaching hands the bitmap over to the caller. Without it the stream would delete the bitmap
    // when it goes out of scope.
    if (stream.DetachBitmap(&bitmap) != B_OK)
        return nullptr;
    return std::unique_ptr<BBitmap>(bitmap);
}

TEST_F(BFileTest, TranslatorsWriteAndReadImageFiles) {
    std::string path = volume.path("picture.png");
    // A longer file is written over without B_ERASE_FILE, as an image saver does: the
    // translator cuts it after the image.
    ASSERT_TRUE(writeFile(path, std::string(20000, '\xee')));
    // The stream below takes ownership of the bitmap it is given, so this separate one with the
    // same content is kept for the comparison.
    std::unique_ptr<BBitmap> original = patternBitmap(9, 5);
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        // release() gives up ownership to the stream; keeping the unique_ptr as well would delete
        // the bitmap twice.
        BBitmapStream source(patternBitmap(9, 5).release());
        ASSERT_EQ(
            BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &file, B_PNG_FORMAT),
            B_OK);
    }
    BFile written(path.c_str(), B_READ_ONLY);
    off_t size = 0;
    ASSERT_EQ(written.GetSize(&size), B_OK);
    // Had the translator left the old tail in place, the size would still be 20000.
    EXPECT_LT(size, 20000);
    unsigned char signature[8] = {};
    ASSERT_EQ(written.ReadAt(0, signature, sizeof(signature)), 8);
    EXPECT_EQ(memcmp(signature, "\x89PNG\r\n\x1a\n", 8), 0);

    std::unique_ptr<BBitmap> loaded = loadImage(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Bounds(), original->Bounds());
    ASSERT_EQ(loaded->ColorSpace(), B_RGBA32);
    // Equal lengths are asserted first, so that memcmp does not read past the shorter buffer.
    ASSERT_EQ(loaded->BitsLength(), original->BitsLength());
    EXPECT_EQ(memcmp(loaded->Bits(), original->Bits(), original->BitsLength()), 0);
}

TEST_F(BFileTest, TranslatorReadsAFileFromItsPosition) {
    std::string path = volume.path("packed");
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        // This moves the position to 6, and the translator has to write from there on without
        // touching the header.
        ASSERT_EQ(file.Write("header", 6), 6);
        BBitmapStream source(patternBitmap(3, 2).release());
        ASSERT_EQ(BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &file,
                                                          B_TRANSLATOR_BITMAP),
                  B_OK);
    }
    BFile file(path.c_str(), B_READ_ONLY);
    // The translator must treat position 6 as the start of its data. If it went back to 0 it would
    // find "header" and not recognise a bitmap.
    ASSERT_EQ(file.Seek(6, SEEK_SET), 6);
    BBitmapStream stream;
    ASSERT_EQ(BTranslatorRoster::Default()->Translate(&file, nullptr, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP),
              B_OK);
    BBitmap* bitmap = nullptr;
    ASSERT_EQ(stream.DetachBitmap(&bitmap), B_OK);
    // Ownership is taken right after detaching, so the bitmap is freed even if an ASSERT below
    // leaves the test early.
    std::unique_ptr<BBitmap> owned(bitmap);
    std::unique_ptr<BBitmap> expected = patternBitmap(3, 2);
    ASSERT_EQ(bitmap->BitsLength(), expected->BitsLength());
    EXPECT_EQ(memcmp(bitmap->Bits(), expected->Bits(), expected->BitsLength()), 0);
}

} // namespace
