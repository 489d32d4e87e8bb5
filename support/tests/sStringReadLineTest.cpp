// Tests of sString's line readers: on a stream and on a descriptor through a carry buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sString.h"

namespace {

// Reads every line of content through a temporary stream.
std::vector<std::string> streamLines(const std::string& content) {
    FILE* stream = tmpfile();
    EXPECT_NE(stream, nullptr);
    // EXPECT_NE records the failure but goes on, so the null stream must be caught here.
    if (stream == nullptr)
        return {};
    fwrite(content.data(), 1, content.size(), stream);
    // Besides going back to the start, this is the positioning call that C requires between
    // writing to a stream and reading from it.
    rewind(stream);
    std::vector<std::string> lines;
    // Each line is a new array that the caller must release with delete[], so it is copied into
    // the vector first.
    while (char* line = sString::ReadLine(stream, 0)) {
        lines.push_back(line);
        delete[] line;
    }
    // The end stays the end.
    EXPECT_EQ(sString::ReadLine(stream, 0), nullptr);
    fclose(stream);
    return lines;
}

TEST(sStringStreamReadLine, KeepsLineFeedAndReturnsLastLineWithoutOne) {
    const std::string longLine(10000, 'x');
    // Gives lines of 4096, 4097 and 4098 characters, line feed included, and one of three times
    // 4096.
    const std::string chunk(4096, 'y');
    struct StreamCase {
        std::string content;
        std::vector<std::string> lines;
    };
    // A carriage return is ordinary data for the stream reader, so "only\rhere\n" stays one line.
    // The descriptor reader below would split it.
    const StreamCase cases[] = {
        {"a\nb\n", {"a\n", "b\n"}},
        {"first\nlast", {"first\n", "last"}},
        {"", {}},
        {"\n", {"\n"}},
        {"x\n\n", {"x\n", "\n"}},
        {"cr\r\nonly\rhere\n", {"cr\r\n", "only\rhere\n"}},
        {longLine + "\nend", {longLine + "\n", "end"}},
        {chunk + "\n" + chunk, {chunk + "\n", chunk}},
        {chunk + "z\n", {chunk + "z\n"}},
        {chunk + chunk + chunk, {chunk + chunk + chunk}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE("content of " + std::to_string(c.content.size()) + " bytes");
        EXPECT_EQ(streamLines(c.content), c.lines);
    }
}

TEST(sStringStreamReadLine, ReadsATenMegabyteLine) {
    const std::string huge(10 * 1024 * 1024, 'h');
    std::vector<std::string> lines = streamLines(huge + "\n");
    ASSERT_EQ(lines.size(), 1u);
    // The additional character is the line feed, which this reader keeps.
    EXPECT_EQ(lines[0].size(), huge.size() + 1);
}

TEST(sStringStreamReadLine, NullStreamGivesNull) {
    EXPECT_EQ(sString::ReadLine(nullptr, 0), nullptr);
}

// The lines the descriptor reader must produce for a byte stream, however it is cut.
std::vector<std::string> referenceLines(const std::string& data) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < data.size(); i++) {
        char c = data[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        // Every line end closes a line, even an empty one, so "a\n\nb" gives "a", "" and "b".
        lines.push_back(line);
        line.clear();
        // Only the opposite character belongs to the same line end. In "a\r\n\rb" the first two
        // form one end and the second '\r' another, which yields an empty line between "a" and
        // "b".
        char partner = c == '\r' ? '\n' : '\r';
        if (i + 1 < data.size() && data[i + 1] == partner)
            i++;
    }
    // Data after the last line end is a line of its own, but an empty rest is not: "a\r" gives
    // only "a".
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Writes each chunk into a pipe only once the reader has taken everything before it, so
// the reader's reads end where the chunks end (or earlier, when it asks for less).
class ChunkedPipe {
public:
    explicit ChunkedPipe(std::vector<std::string> chunks) {
        EXPECT_EQ(pipe(descriptors), 0);
        // The thread starts only after the pipe exists and owns its copy of the chunks. It uses
        // the descriptors through this, so the object must stay in place and outlive the thread.
        writer = std::thread([this, chunks = std::move(chunks)] {
            for (const std::string& chunk : chunks) {
                int pending;
                // Asks how many bytes still lie unread in the pipe and waits until there are none.
                // Writing sooner could merge two chunks into one read and lose the cut under test.
                while (ioctl(descriptors[1], FIONREAD, &pending) == 0 && pending > 0)
                    usleep(100);
                // A write may take only part of the chunk, so it continues at done. An empty chunk
                // writes nothing.
                for (size_t done = 0; done < chunk.size();) {
                    ssize_t written =
                        write(descriptors[1], chunk.data() + done, chunk.size() - done);
                    if (written < 0 && errno == EINTR)
                        continue;
                    if (written <= 0)
                        break;
                    done += size_t(written);
                }
            }
            // Closing the write end is what shows the reader the end of the data. Without it, the
            // read after the last chunk would wait forever.
            close(descriptors[1]);
        });
    }
    ~ChunkedPipe() {
        // Unblocks the writer should the reader have stopped early.
        close(descriptors[0]);
        // Destroying a std::thread that is still joinable ends the program.
        writer.join();
    }
    // The descriptor stays owned by this object, so callers must not close it.
    int readEnd() const { return descriptors[0]; }

private:
    int descriptors[2];
    std::thread writer;
};

// Reads all lines through a carry of carrySize bytes; every call must leave a carry that
// fits and stops being NULL only at the end.
std::vector<std::string> descriptorLines(int descriptor, uint64 carrySize) {
    // The same carry and length must go into every call for this descriptor, because they hold
    // bytes that were read beyond the line just returned.
    std::vector<char> carry(carrySize);
    uint64 carryLength = 0;
    std::vector<std::string> lines;
    while (char* line = sString::ReadLine(descriptor, carry.data(), carrySize, &carryLength, 0)) {
        // The length must stay below the size, so a carry of 2 bytes holds at most one.
        EXPECT_LT(carryLength, carrySize);
        lines.push_back(line);
        delete[] line;
    }
    EXPECT_EQ(carryLength, 0u);
    // A further call after the end must give null again and not wait or repeat a line.
    EXPECT_EQ(sString::ReadLine(descriptor, carry.data(), carrySize, &carryLength, 0), nullptr);
    return lines;
}

std::vector<std::string> pipedLines(const std::vector<std::string>& chunks, uint64 carrySize) {
    // The pipe must live until all lines are read. Its destructor then joins the writer before the
    // function returns.
    ChunkedPipe pipe(chunks);
    return descriptorLines(pipe.readEnd(), carrySize);
}

TEST(sStringDescriptorReadLine, SplitsAtEveryKindOfLineEnd) {
    struct DescriptorCase {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // The split pairs matter most: {"a\r", "\nb\n"} must not give an empty line, although the '\n'
    // arrives in a later read, while {"a\r", "\rb"} must give one.
    const DescriptorCase cases[] = {
        {{"a\r\nb\n\rc"}, {"a", "b", "c"}},
        {{"a\n\nb"}, {"a", "", "b"}},
        {{"a\r\rb\n"}, {"a", "", "b"}},
        {{"a\r\n\rb"}, {"a", "", "b"}},
        {{"a\r", "\nb\n"}, {"a", "b"}},
        {{"a\n", "\rb"}, {"a", "b"}},
        {{"a\r", "\rb"}, {"a", "", "b"}},
        {{"a\r", "x"}, {"a", "x"}},
        {{"a\r"}, {"a"}},
        {{"ab", "c", "d\r", "\n", "e"}, {"abcd", "e"}},
        {{"\n"}, {""}},
        {{""}, {}},
        {{"last"}, {"last"}},
    };
    for (const DescriptorCase& c : cases) {
        // Every case needs at least one chunk for this message, so the case without data uses an
        // empty string.
        SCOPED_TRACE(::testing::Message() << "first chunk \"" << c.chunks[0] << "\"");
        EXPECT_EQ(pipedLines(c.chunks, 2048), c.lines);
        // A carry of two bytes reads one byte at a time.
        EXPECT_EQ(pipedLines(c.chunks, 2), c.lines);
    }
}

TEST(sStringDescriptorReadLine, ReturnsLinesLongerThanTwiceTheCarry) {
    // 5000 characters exceed twice the carry of 2048, so the line has to be collected over several
    // reads.
    const std::string longLine(5000, 'L');
    std::vector<std::string> chunks;
    for (size_t i = 0; i < longLine.size(); i += 700)
        chunks.push_back(longLine.substr(i, 700));
    // The eighth chunk holds the last 100 characters and this '\r', and its '\n' opens the next
    // chunk, so the pair is cut right after a long line.
    chunks.back() += "\r";
    chunks.push_back("\nshort\n" + longLine);
    std::vector<std::string> expected = {longLine, "short", longLine};
    EXPECT_EQ(pipedLines(chunks, 2048), expected);
}

TEST(sStringDescriptorReadLine, ReadsATenMegabyteLine) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string huge(10 * 1024 * 1024, 'h');
    fwrite(huge.data(), 1, huge.size(), file);
    fputs("\r\nnext", file);
    // The reader uses the descriptor and bypasses the stream's buffer, so the data must be flushed
    // first. Only then may the offset go back to the start, as the flush itself writes at the
    // current offset.
    fflush(file);
    lseek(fileno(file), 0, SEEK_SET);
    std::vector<std::string> lines = descriptorLines(fileno(file), 2048);
    // Also closes the descriptor, so it has to wait until the lines are read.
    fclose(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), huge.size());
    EXPECT_EQ(lines[1], "next");
}

TEST(sStringDescriptorReadLine, AgreesWithReferenceForRandomDataAndCuts) {
    const char alphabet[] = "ab\r\n";
    std::mt19937 random(99);
    const uint64 carrySizes[] = {2, 3, 5, 16, 2048};
    for (int round = 0; round < 150; round++) {
        std::string data;
        for (size_t i = random() % 400; i > 0; i--)
            data += alphabet[random() % 4];
        std::vector<std::string> chunks;
        for (size_t at = 0; at < data.size();) {
            // Chunks of 1 to 9 bytes; substr shortens the last one, and at may then pass the end,
            // which stops the loop.
            size_t length = 1 + random() % 9;
            chunks.push_back(data.substr(at, length));
            at += length;
        }
        uint64 carrySize = carrySizes[random() % 5];
        ASSERT_EQ(pipedLines(chunks, carrySize), referenceLines(data))
            << "round " << round << ", carry " << carrySize;
    }
}

TEST(sStringDescriptorReadLine, CarryFromTheCallerComesFirst) {
    ChunkedPipe pipe({"def\nrest"});
    char carry[16] = "abc\nxy";
    // Counts the bytes of "abc\nxy" without the terminator. The first line comes from the carry
    // alone, and the remaining "xy" must join the "def" from the pipe.
    uint64 carryLength = 6;
    std::vector<std::string> lines;
    while (char* line = sString::ReadLine(pipe.readEnd(), carry, sizeof carry, &carryLength, 0)) {
        lines.push_back(line);
        delete[] line;
    }
    std::vector<std::string> expected = {"abc", "xydef", "rest"};
    EXPECT_EQ(lines, expected);
}

TEST(sStringDescriptorReadLine, ReadErrorEndsTheData) {
    // Reading a directory fails every time.
    int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    char carry[8] = "partial";
    uint64 carryLength = 7;
    // The failing read counts as the end of the data, so the seven carried bytes come back as a
    // last line and are not lost.
    char* line = sString::ReadLine(directory, carry, sizeof carry, &carryLength, 0);
    EXPECT_STREQ(line, "partial");
    delete[] line;
    EXPECT_EQ(carryLength, 0u);
    EXPECT_EQ(sString::ReadLine(directory, carry, sizeof carry, &carryLength, 0), nullptr);
    close(directory);
}

TEST(sStringDescriptorReadLine, RejectsUnusableCarry) {
    // A carry of one byte has no room for data, as the length must stay below the size.
    char carry[1];
    uint64 carryLength = 0;
    // Descriptor 0 is standard input, so the arguments must be refused before any read, or the
    // test could wait for input.
    EXPECT_EQ(sString::ReadLine(0, carry, 1, &carryLength, 0), nullptr);
    EXPECT_EQ(sString::ReadLine(0, nullptr, 16, &carryLength, 0), nullptr);
    EXPECT_EQ(sString::ReadLine(0, carry, 16, nullptr, 0), nullptr);
}

} // namespace
