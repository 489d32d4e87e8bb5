// Tests that a header survives the message file: stored, read and stored again it keeps its
// parts and its line, and its stored lines differ from the wire lines only where those would not
// read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "ScratchFolder.h"
#include "mMessage822.h"
#include "mMessage822Lines.h"

namespace {

namespace fs = std::filesystem;
using namespace message_testing;

// One header as the message holds it: its line and each of its parts.
struct Header {
    std::string line;
    Lines parts;
    bool operator==(const Header& other) const {
        return line == other.line && parts == other.parts;
    }
};

std::ostream& operator<<(std::ostream& out, const Header& header) {
    out << '"' << header.line << "\" parts";
    for (const std::string& part : header.parts)
        out << " [" << part << ']';
    return out;
}

Header headerAt(const mMessage822& message, uint32 index) {
    const mMessage822::HeaderEntry* entry = message.GetHeaderEntry(index);
    Header header;
    if (entry == nullptr)
        return header;
    header.line = entry->GetHeaderLine();
    for (uint32 part = 0; entry->GetHeaderContent(part) != nullptr; part++)
        header.parts.push_back(entry->GetHeaderContent(part));
    return header;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The lines of text, which ends each with CR LF.
Lines splitStoredLines(const std::string& text) {
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "a line without CR LF in \"" << text << '"';
    return lines;
}

// The header as a message reads it back from lines.
Header readBack(const Lines& lines) {
    mMessage822 message;
    feed(message, lines);
    EXPECT_EQ(message.GetHeaderLineCount(), 1u);
    return headerAt(message, 0);
}

struct StoredCase {
    Lines lines;        // the header as AddLine takes it
    const char* stored; // its lines in the message file
};

const StoredCase storedCases[] = {
    // A part that opens with ";", at the start or behind a split.
    {{"From:; part"}, "From: ;; part\r\n"},
    {{"X-A: a;;b"}, "X-A: a;\r\n\t;;b\r\n"},
    {{"X-B: ;;x;y"}, "X-B: ;;x;\r\n\ty\r\n"},
    {{"X-E:;"}, "X-E: ;;\r\n"},
    {{"X-M: a ;;b"}, "X-M: a ;\r\n\t;;b\r\n"},
    // A piece opening with ";" joined to a part by a continuation.
    {{"Subject: a", " ;;;b"}, "Subject: a\r\n\t;;;\r\n\tb\r\n"},
    {{"X-L: a", "\t;;;", "\t;;;"}, "X-L: a\r\n\t;;;\r\n\t;;;\r\n"},
    {{"X-Q: a", " ;;x", " ;;y"}, "X-Q: a\r\n\t;;x\r\n\t;;y\r\n"},
    // "; ;", trailing ";" and the like, which read back as they are.
    {{"X-C: a; ;b"}, "X-C: a;\r\n\tb\r\n"},
    {{"X-D: a;"}, "X-D: a;\r\n"},
    {{"X-F: a", "\t;;", " b ;;"}, "X-F: a ;\r\n\tb ;\r\n\t;;\r\n"},
    {{"X-N: x ;y ;z"}, "X-N: x ;\r\n\ty ;\r\n\tz\r\n"},
    {{"X-K: a\\;;b"}, "X-K: a\\;;\r\n\tb\r\n"},
    {{"Content-Type: text/plain; charset=us-ascii"},
     "Content-Type: text/plain;\r\n\tcharset=us-ascii\r\n"},
    // A first part that ends in white space, which the first line would lose.
    {{"X-H: value", "\tmore  "}, "X-H: \r\n\tvalue more  \r\n"},
    // Without parts: the line after the colon stays.
    {{"X-I: ;"}, "X-I: ;\r\n"},
    {{"X-Empty:"}, "X-Empty: \r\n"},
    {{"X-J:", "\t;;"}, "X-J: ;;\r\n"},
};

const char* const messageIdLine = "Message-ID: <stored.header@example.org>";

class StoredHeaderTest : public ::testing::Test {
protected:
    // The file the last store added.
    std::string newestFile() {
        std::string added;
        std::error_code error;
        for (const auto& entry :
             fs::recursive_directory_iterator(volume.path("home/messages"), error))
            if (entry.is_regular_file() && known.insert(entry.path().string()).second)
                added = entry.path().string();
        return added;
    }

    testing_support::ScratchVolume volume{"kessaly-stored-header"};
    std::set<std::string> known;
};

TEST_F(StoredHeaderTest, HeaderReadsBackAsStoredTwice) {
    ASSERT_TRUE(volume.wasMade());
    for (const StoredCase& c : storedCases) {
        mMessage822 original;
        feed(original, c.lines);
        feed(original, {messageIdLine, "", "body"});
        const Header expected = headerAt(original, 0);
        ASSERT_TRUE(original.StoreMessage()) << c.lines[0];
        std::string path = newestFile();
        std::string firstBytes = fileBytes(path);
        EXPECT_EQ(firstBytes, std::string(c.stored) + messageIdLine + "\r\n\r\nbody\r\n")
            << c.lines[0];

        // Each round reads the last file and stores what it read as a new file.
        for (int round = 1; round <= 2; round++) {
            mMessage822 read;
            ASSERT_TRUE(read.ReadMessage(path.c_str())) << c.lines[0];
            EXPECT_EQ(headerAt(read, 0), expected) << c.lines[0] << ", round " << round;
            EXPECT_EQ(headerLines(read), headerLines(original)) << c.lines[0];
            read.cloneMessage();
            ASSERT_TRUE(read.StoreMessage()) << c.lines[0];
            path = newestFile();
            EXPECT_EQ(fileBytes(path), firstBytes) << c.lines[0] << ", round " << round;
        }
    }
}

// Random headers over the characters that matter to the parts: the stored lines read back as the
// header, and they are the wire lines wherever those read back too.
TEST(StoredHeaderForm, DiffersFromTheWireOnlyWhereTheWireWouldNotReadBack) {
    const char alphabet[] = {'a', 'b', ' ', '\t', '\v', ';', ';', ';', '\\'};
    std::mt19937 random(822);
    auto randomText = [&](size_t longest) {
        std::string text;
        for (size_t length = random() % (longest + 1); text.size() < length;)
            text += alphabet[random() % sizeof alphabet];
        return text;
    };
    bool reachedStoredForm = false;
    for (int round = 0; round < 20000; round++) {
        Lines lines = {"X" + std::string(round % 2 == 0 ? ":" : ": ") + randomText(8)};
        for (size_t more = random() % 4; more > 0; more--)
            lines.push_back((random() % 2 == 0 ? " " : "\t") + randomText(6));
        mMessage822 message;
        feed(message, lines);
        if (message.GetHeaderLineCount() != 1)
            continue;
        const Header original = headerAt(message, 0);
        const mMessage822::HeaderEntry& entry = *message.GetHeaderEntry(0);

        std::string stored;
        appendStoredHeaderLines(entry, stored);
        Lines storedLines = splitStoredLines(stored);
        ASSERT_EQ(readBack(storedLines), original) << stored;

        Lines wireLines;
        std::string line;
        for (uint32 index = 0; headerEntryLine(entry, index, &line); index++)
            wireLines.push_back(line);
        if (readBack(wireLines) == original)
            ASSERT_EQ(storedLines, wireLines) << stored;
        else
            reachedStoredForm = true;
    }
    // The random headers reach the cases that need the stored form.
    EXPECT_TRUE(reachedStoredForm);
}

} // namespace
