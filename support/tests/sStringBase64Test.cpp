// Tests of sString's Base64 coding, checked against Python's base64 module.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PythonOracle.h"
#include "sString.h"

namespace {

// Checks Base64 coding in both directions with hand-written tables, random input and a comparison
// with Python. The encode and decode helpers wrap the pointer-and-length calls and check the
// buffer limits themselves, so a test that goes through them tests the output size as well as the
// result. For the comparison, random blobs go to the Python script as hex lines, and its answers
// are read back in step with the blobs. That needs exactly two output lines per blob, in the same
// order.
std::string encode(const std::string& data) {
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The extra slot holds a '#' that must survive the call.
    std::vector<char> output((data.size() + 2) / 3 * 4 + 1, '#');
    int64 written = sString::encodeBase64(reinterpret_cast<const unsigned char*>(data.data()),
                                          output.data(), int64(data.size()));
    EXPECT_EQ(output[output.size() - 1], '#') << "wrote past four characters per group";
    return std::string(output.data(), size_t(written));
}

// Decodes into an array of exactly the size the header promises, so that the address
// sanitizer catches any byte beyond it. -1 results come back as nullopt.
std::optional<std::string> decode(const std::string& text, int64 length) {
    // Rounds down, so 7 characters allow 7 * 3 / 4 = 5 bytes. A negative length must become 0
    // here, because its cast to size_t would be huge.
    size_t capacity = length > 0 ? size_t(length) * 3 / 4 : 0;
    // The spare byte lies in front, so the usable part ends exactly where the allocation ends, and
    // a capacity of 0 still gives a valid pointer.
    std::unique_ptr<unsigned char[]> output(new unsigned char[capacity + 1]);
    int64 written = sString::decodeBase64(text.c_str(), output.get() + 1, length);
    if (written < 0)
        return std::nullopt;
    EXPECT_LE(size_t(written), capacity);
    return std::string(reinterpret_cast<char*>(output.get() + 1), size_t(written));
}

std::optional<std::string> decode(const std::string& text) {
    return decode(text, int64(text.size()));
}

TEST(sStringBase64, EncodesGroupsWithPadding) {
    struct EncodeCase {
        const char* data;
        const char* text;
    };
    // The last row has bytes above 127 and yields the six-bit values 63, 63, 59 and 61, which
    // covers the '/' of the alphabet.
    const EncodeCase cases[] = {
        {"", ""},        {"A", "QQ=="},        {"AB", "QUI="},
        {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="}, {"\xff\xfe\xfd", "//79"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(encode(c.data), c.text);
    char untouched = '#';
    // A negative length counts as no data: the result is 0 and not even a terminator is written.
    EXPECT_EQ(sString::encodeBase64(reinterpret_cast<const unsigned char*>("abc"), &untouched, -3),
              0);
    EXPECT_EQ(untouched, '#');
}

TEST(sStringBase64, DecodesSkippingWhiteSpaceAndStoppingAtPadding) {
    struct DecodeCase {
        const char* text;
        // nullopt stands for the -1 of a bad character, while an empty string is a success without
        // bytes. "Q=" is the latter, since one character carries only six bits, less than a byte.
        std::optional<std::string> data;
    };
    const DecodeCase cases[] = {
        {"QUJD", "ABC"},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QU JD", "ABC"},
        {" Q\tU\r\nJ\vD\f", "ABC"},
        {"Q!JD", std::nullopt},
        {"", ""},
        {"QQ==QUJD", "A"},
        {"Q=", ""},
        {"QUJDQ", "ABC"},
        {"//79", "\xff\xfe\xfd"},
        {"QU-D", std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(decode(c.text), c.data);
    }
}

TEST(sStringBase64, DecodeReadsAtMostLengthCharacters) {
    EXPECT_EQ(decode("QUJDQUJD", 4), "ABC");
    // The '!' lies just past the length, so reading it would turn the result into nullopt.
    EXPECT_EQ(decode("QUJD!", 4), "ABC");
    EXPECT_EQ(decode("QUJD", 0), "");
    EXPECT_EQ(decode("QUJD", -5), "");
}

TEST(sStringBase64, DecodeKeepsBytesWrittenBeforeABadCharacter) {
    // The third byte still waits for a further character when the bad one comes.
    unsigned char output[8] = {};
    EXPECT_EQ(sString::decodeBase64("QUJD*", output, 5), -1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(output), 3), std::string("AB\0", 3));
    // The array still holds "AB" from the first call, but its third byte was 0, so the 'C' must
    // come from this call. The fourth byte stays 0, although 'R' and 'A' already carry all the
    // bits of 'D'.
    EXPECT_EQ(sString::decodeBase64("QUJDRA*", output, 7), -1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(output), 4), std::string("ABC\0", 4));
}

TEST(sStringBase64, DecodeNeverExceedsThreeQuartersOfItsInput) {
    const char alphabet[] = "AZaz09+/= \n";
    std::mt19937 random(123);
    for (int round = 0; round < 20000; round++) {
        std::string text;
        for (size_t i = random() % 40; i > 0; i--)
            text += alphabet[random() % (sizeof alphabet - 1)];
        // The result is dropped because the checks lie in decode itself: the capacity comparison
        // and the exactly sized array.
        decode(text);
    }
}

std::string hex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: a negative char shifted right would index before the digits. Byte
    // 0xaf gives "af".
    for (unsigned char c : data) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::vector<std::string> randomBlobs() {
    std::mt19937 random(2718);
    std::vector<std::string> blobs;
    // Lengths 0 to 69 cover every remainder modulo 3 and pass 57 bytes, after which the MIME form
    // starts a second line.
    for (size_t length = 0; length < 70; length++) {
        std::string blob;
        for (size_t i = 0; i < length; i++)
            blob += char(random());
        blobs.push_back(blob);
    }
    for (size_t length : {1000, 4097, 65536, 100001}) {
        std::string blob;
        for (size_t i = 0; i < length; i++)
            blob += char(random());
        blobs.push_back(blob);
    }
    return blobs;
}

// Per input line of hex data: the standard encoding on one line, then the MIME encoding
// with its line breaks, escaped so that it stays on one line.
const char kOracle[] = R"(
import base64, sys
for line in sys.stdin:
    data = bytes.fromhex(line.strip())
    print(base64.b64encode(data).decode())
    print(base64.encodebytes(data).decode().replace("\n", "~"))
)";

TEST(sStringBase64, AgreesWithPythonOnRandomData) {
    std::vector<std::string> blobs = randomBlobs();
    std::string input;
    // An empty blob still adds a line, for which the script prints two empty ones, so input and
    // output stay in step.
    for (const std::string& blob : blobs)
        input += hex(blob) + "\n";
    bool ok = false;
    std::istringstream output(testing_support::runPython(kOracle, input, ok));
    ASSERT_TRUE(ok) << "python failed";
    for (const std::string& blob : blobs) {
        SCOPED_TRACE("blob of " + std::to_string(blob.size()) + " bytes");
        std::string standard, mime;
        ASSERT_TRUE(std::getline(output, standard));
        ASSERT_TRUE(std::getline(output, mime));
        // '~' is not in the Base64 alphabet, so turning it back into a line feed can't change a
        // coded character.
        for (char& c : mime)
            c = c == '~' ? '\n' : c;
        EXPECT_EQ(encode(blob), standard);
        EXPECT_EQ(decode(standard), blob);
        EXPECT_EQ(decode(mime), blob);
    }
}

TEST(sStringBase64, RoundTripsEveryByteValue) {
    std::string data;
    for (int i = 0; i < 256; i++)
        data += char(i);
    // Steps of 17 give lengths 256, 239, 222 and so on down to 1, so all three padding forms
    // occur.
    for (size_t cut = 0; cut <= data.size(); cut += 17)
        EXPECT_EQ(decode(encode(data.substr(cut))), data.substr(cut));
}

} // namespace
