// Tests of the encoding conversions: known bytes, Python's codecs as reference for the one-byte
// charsets, substitution, tight buffers, random input and concurrent use.
#include "UTF8.h"

#include "PythonOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each encoding of the header's enum, in the same order. The random and the piecewise tests loop
// over this table, so a new enumerator gets none of their coverage until it is added here by hand.
const uint32 allEncodings[] = {
    B_ISO1_CONVERSION,       B_ISO2_CONVERSION,
    B_ISO3_CONVERSION,       B_ISO4_CONVERSION,
    B_ISO5_CONVERSION,       B_ISO6_CONVERSION,
    B_ISO7_CONVERSION,       B_ISO8_CONVERSION,
    B_ISO9_CONVERSION,       B_ISO10_CONVERSION,
    B_MAC_ROMAN_CONVERSION,  B_SJIS_CONVERSION,
    B_EUC_CONVERSION,        B_JIS_CONVERSION,
    B_MS_WINDOWS_CONVERSION, B_UNICODE_CONVERSION,
    B_KOI8R_CONVERSION,      B_MS_WINDOWS_1251_CONVERSION,
    B_MS_DOS_866_CONVERSION, B_MS_DOS_CONVERSION,
    B_EUC_KR_CONVERSION,     B_ISO13_CONVERSION,
    B_ISO14_CONVERSION,      B_ISO15_CONVERSION,
    B_BIG5_CONVERSION,       B_GBK_CONVERSION,
    B_UTF16_CONVERSION,      B_MS_WINDOWS_1250_CONVERSION,
};

// Bytes kept behind the capacity a call is told about. An overrun of up to 16 bytes still lands
// inside the vector, where convert() finds it by comparing.
const size_t guardSize = 16;
// The cast matters for the comparison: where char is signed, a stored 0xCD reads back negative and
// would not equal the plain int 0xCD.
const char guardByte = char(0xCD);

// The result of one call, with a check that nothing was written behind the output.
struct Conversion {
    status_t status;
    // What the call left in *sourceLength. Tests that resume a text start the next call this many
    // bytes further on.
    int32 consumed;
    // Exactly the reported number of bytes, zero bytes included. Empty when the reported length
    // was negative or above the capacity.
    std::string output;
    // False when a guard byte changed, and also when the call reported a length its buffer could
    // not hold.
    bool guardIntact;
};

// With a NULL carried state each call starts a text of its own.
Conversion convert(bool toUtf8, uint32 encoding, const std::string& source, size_t capacity,
                   char substitute = B_SUBSTITUTE, int32* carried = nullptr) {
    // The whole buffer starts as guard bytes. At capacity 0 the vector still has 16 elements, so
    // the call gets a real pointer and a length of 0, which is a full buffer and not a missing
    // argument.
    std::vector<char> buffer(capacity + guardSize, guardByte);
    // Both lengths go in as limits and come back as results, so every call needs its own copies.
    int32 sourceLength = int32(source.size());
    int32 destLength = int32(capacity);
    // Zero marks the start of a text. The variable lives for one call only, so nothing settled by
    // an earlier text can leak into the next one.
    int32 fresh = 0;
    int32* state = carried != nullptr ? carried : &fresh;
    // Both directions take the same arguments, which lets one wrapper check them alike.
    status_t status = toUtf8 ? convert_to_utf8(encoding, source.data(), &sourceLength,
                                               buffer.data(), &destLength, state, substitute)
                             : convert_from_utf8(encoding, source.data(), &sourceLength,
                                                 buffer.data(), &destLength, state, substitute);
    bool guardIntact = true;
    // The scan starts at capacity and not at the reported length: bytes between the two belong to
    // the destination, and the converter may use them.
    for (size_t i = capacity; i < buffer.size(); i++)
        guardIntact = guardIntact && buffer[i] == guardByte;
    // Has to come before the string is built. A length of -1 turned into size_t is a huge count,
    // and the constructor would read far beyond the buffer or throw.
    if (destLength < 0 || size_t(destLength) > capacity)
        return {status, sourceLength, std::string(), false};
    return {status, sourceLength, std::string(buffer.data(), size_t(destLength)), guardIntact};
}

// Starts a new text with the default substitute. Several tests have a local bool of the same name
// that hides this function, and they call convert() instead.
Conversion toUtf8(uint32 encoding, const std::string& source, size_t capacity) {
    return convert(true, encoding, source, capacity);
}
Conversion fromUtf8(uint32 encoding, const std::string& source, size_t capacity) {
    return convert(false, encoding, source, capacity);
}

// Room for any conversion of source, so that only the input limits it.
size_t ampleCapacity(const std::string& source) {
    // The factor covers the costliest growth, a character written to ISO-2022-JP between two shift
    // sequences: 3 + 2 + 3 = 8 bytes. An empty source still gets 16 bytes, and a source of 3 bytes
    // gets 40.
    return source.size() * 8 + 16;
}

// Makes control and zero bytes visible in failure messages. Every byte is followed by a space, the
// last one too, so expected literals have to end in one, as in "00 41 ".
std::string hex(const std::string& bytes) {
    std::string result;
    // Two digits, the space and the terminating zero.
    char digits[4];
    // Taken as unsigned char because a negative char would be widened to int with its sign, and
    // 0xE9 would print as FFFFFFE9.
    for (unsigned char byte : bytes) {
        snprintf(digits, sizeof digits, "%02X ", byte);
        result += digits;
    }
    return result;
}

// Independent of iconv, so it can judge the converter's output. A text passes when each sequence
// has a permitted lead byte, all its continuation bytes and a value in range; an empty text
// passes.
bool isValidUtf8(const std::string& text) {
    // Decodes with the standard's bounds: no overlong forms, surrogates or values past U+10FFFF.
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = text[i];
        size_t length;
        uint32 value;
        if (lead < 0x80) {
            i++;
            // ASCII needs no further check. The leads C0 and C1 are missing from the next range
            // because two bytes starting with them could only encode values below 0x80.
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            // Reached by 80 to C1, which are stray continuations or overlong leads, and by F5 to
            // FF, which would go past U+10FFFF.
            return false;
        }
        // A sequence cut off by the end of the text is invalid here. The check also keeps the
        // index i + k of the loop below inside the string.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; k++) {
            unsigned char byte = text[i + k];
            if ((byte & 0xC0) != 0x80)
                return false;
            // Each continuation adds six bits. For E2 82 AC the value goes from 0x02 to 0x82 to
            // 0x20AC, the euro sign.
            value = (value << 6) | (byte & 0x3F);
        }
        // Indexed by sequence length; the entries for 0 and 1 only fill the places. E0 80 AF
        // decodes to 0x2F, which is below 0x800 and therefore overlong.
        const uint32 smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The lead ranges alone do not settle this: F4 BF BF BF decodes to 0x13FFFF, and ED A0 80
        // to the surrogate 0xD800.
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// A pair that must hold in both directions. The legacy side therefore has to be the form the
// converter writes, not just one it can read: no byte order mark for UTF-16, and a return to ASCII
// at the end for ISO-2022-JP.
struct KnownBytes {
    uint32 encoding;
    std::string legacy;
    std::string utf8;
};

// One entry for each encoding. Entries that contain a zero byte pass an explicit length, since a
// std::string built from the bare literal would end at the first zero. The UTF-16 entry is a
// surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
const KnownBytes knownBytes[] = {
    {B_ISO1_CONVERSION, "\xE9", "\xC3\xA9"},                      // é
    {B_ISO2_CONVERSION, "\xB1", "\xC4\x85"},                      // ą
    {B_ISO3_CONVERSION, "\xA1", "\xC4\xA6"},                      // Ħ
    {B_ISO4_CONVERSION, "\xA2", "\xC4\xB8"},                      // ĸ
    {B_ISO5_CONVERSION, "\xD0", "\xD0\xB0"},                      // а
    {B_ISO6_CONVERSION, "\xC7", "\xD8\xA7"},                      // ا
    {B_ISO7_CONVERSION, "\xE1", "\xCE\xB1"},                      // α
    {B_ISO8_CONVERSION, "\xE0", "\xD7\x90"},                      // א
    {B_ISO9_CONVERSION, "\xFD", "\xC4\xB1"},                      // ı
    {B_ISO10_CONVERSION, "\xA1", "\xC4\x84"},                     // Ą
    {B_MAC_ROMAN_CONVERSION, "\x8E", "\xC3\xA9"},                 // é
    {B_SJIS_CONVERSION, "A\x82\xA0", "A\xE3\x81\x82"},            // あ
    {B_EUC_CONVERSION, "A\xA4\xA2", "A\xE3\x81\x82"},             // あ
    {B_JIS_CONVERSION, "A\x1B$B\x24\x22\x1B(B", "A\xE3\x81\x82"}, // あ
    {B_MS_WINDOWS_CONVERSION, "\x80", "\xE2\x82\xAC"},            // €
    {B_UNICODE_CONVERSION, std::string("\0A\x30\x42", 4), "A\xE3\x81\x82"},
    {B_KOI8R_CONVERSION, "\xF0\xD2\xC9\xD7\xC5\xD4",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},                         // Привет
    {B_MS_WINDOWS_1251_CONVERSION, "\xC0", "\xD0\x90"},                           // А
    {B_MS_DOS_866_CONVERSION, "\x80", "\xD0\x90"},                                // А
    {B_MS_DOS_CONVERSION, "\x82", "\xC3\xA9"},                                    // é
    {B_EUC_KR_CONVERSION, "\xB0\xA1", "\xEA\xB0\x80"},                            // 가
    {B_ISO13_CONVERSION, "\xA1", "\xE2\x80\x9D"},                                 // ”
    {B_ISO14_CONVERSION, "\xA1", "\xE1\xB8\x82"},                                 // Ḃ
    {B_ISO15_CONVERSION, "\xA4", "\xE2\x82\xAC"},                                 // €
    {B_BIG5_CONVERSION, "\xA4\x40", "\xE4\xB8\x80"},                              // 一
    {B_GBK_CONVERSION, "\xD2\xBB", "\xE4\xB8\x80"},                               // 一
    {B_UTF16_CONVERSION, std::string("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80"}, // 😀, big-endian
    {B_MS_WINDOWS_1250_CONVERSION, "\x8A", "\xC5\xA0"},                           // Š
};

TEST(UTF8Test, KnownBytesConvertBothWays) {
    for (const KnownBytes& known : knownBytes) {
        Conversion forth = toUtf8(known.encoding, known.legacy, ampleCapacity(known.legacy));
        EXPECT_EQ(forth.status, B_OK) << known.encoding;
        // Shift sequences count as consumed although they write nothing: the ISO-2022-JP entry is
        // 1 + 3 + 2 + 3 = 9 bytes long, and all nine must be taken.
        EXPECT_EQ(forth.consumed, int32(known.legacy.size())) << known.encoding;
        EXPECT_EQ(hex(forth.output), hex(known.utf8)) << known.encoding;

        Conversion back = fromUtf8(known.encoding, known.utf8, ampleCapacity(known.utf8));
        EXPECT_EQ(back.status, B_OK) << known.encoding;
        EXPECT_EQ(back.consumed, int32(known.utf8.size())) << known.encoding;
        EXPECT_EQ(hex(back.output), hex(known.legacy)) << known.encoding;
    }
}

// A mark is consumed without appearing in the output, so FF FE 42 30 counts as four bytes read and
// gives only the three bytes of U+3042. Each case goes through toUtf8(), whose fresh state makes
// its first two bytes the start of a text.
TEST(UTF8Test, Utf16ReadsByteOrderMarkAndWritesBigEndianWithoutOne) {
    struct Case {
        std::string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"\xFF\xFE\x42\x30", "\xE3\x81\x82"}, // little-endian mark
        {"\xFE\xFF\x30\x42", "\xE3\x81\x82"}, // big-endian mark
        {"\x30\x42", "\xE3\x81\x82"},         // none: big-endian
    };
    for (const Case& c : cases) {
        Conversion conversion = toUtf8(B_UTF16_CONVERSION, c.utf16, 16);
        EXPECT_EQ(conversion.consumed, int32(c.utf16.size())) << hex(c.utf16);
        EXPECT_EQ(hex(conversion.output), hex(c.utf8)) << hex(c.utf16);
    }
    // The writing half: each character becomes its high byte followed by its low byte, and the
    // output begins directly with the first character.
    EXPECT_EQ(hex(fromUtf8(B_UTF16_CONVERSION, "A\xE3\x81\x82", 16).output), "00 41 30 42 ");
}

// A text together with a charset that holds all of its characters; a character missing there would
// come back as the substitute and break the round trip.
struct RoundTrip {
    uint32 encoding;
    const char* utf8;
};

// Literals are split where a letter that is also a hex digit follows an escape: \x takes as many
// hex digits as it finds, so "\x9F" directly followed by "e" would be read as one longer escape.
const RoundTrip roundTrips[] = {
    {B_ISO1_CONVERSION, "Gr\xC3\xBC\xC3\x9F"
                        "e, caf\xC3\xA9 \xC2\xA9 \xC3\xBF"},
    {B_ISO2_CONVERSION, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85"},
    {B_ISO5_CONVERSION,
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80"},
    {B_ISO7_CONVERSION, "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xB1 \xCF\x83\xCE\xB1\xCF\x82"},
    {B_ISO15_CONVERSION, "5 \xE2\x82\xAC \xC5\x93uvre"},
    {B_MAC_ROMAN_CONVERSION, "na\xC3\xAFve \xE2\x80\xA0 \xC3\x85"},
    {B_SJIS_CONVERSION, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text \xE3\x82\xAB\xE3\x83\x8A"},
    {B_EUC_CONVERSION, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text \xE3\x81\x8B\xE3\x81\xAA"},
    {B_JIS_CONVERSION, "ab \xE6\x97\xA5\xE6\x9C\xAC cd \xE8\xAA\x9E"},
    {B_MS_WINDOWS_CONVERSION, "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 \xE2\x82\xAC"},
    {B_UNICODE_CONVERSION, "A\xC3\xA9\xE4\xB8\x80\xEF\xBF\xBD"},
    {B_KOI8R_CONVERSION,
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0"},
    {B_MS_WINDOWS_1251_CONVERSION, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
    {B_MS_DOS_866_CONVERSION, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
    {B_MS_DOS_CONVERSION, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xC3\xA9"},
    {B_EUC_KR_CONVERSION, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 ok"},
    {B_BIG5_CONVERSION, "\xE4\xB8\xAD\xE6\x96\x87 ok"},
    {B_GBK_CONVERSION, "\xE4\xB8\xAD\xE6\x96\x87 ok"},
    {B_UTF16_CONVERSION, "A\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80"},
    {B_MS_WINDOWS_1250_CONVERSION, "\xC5\xA0koda \xC4\x8C\xC5\x99"},
};

// Goes from UTF-8 to the charset and back without known bytes in between. The same mistake in both
// directions would cancel out here; KnownBytesConvertBothWays compares the bytes themselves.
TEST(UTF8Test, TextRoundTripsThroughItsCharset) {
    for (const RoundTrip& c : roundTrips) {
        std::string text = c.utf8;
        Conversion legacy = fromUtf8(c.encoding, text, ampleCapacity(text));
        ASSERT_EQ(legacy.consumed, int32(text.size())) << c.encoding;
        // Shows that a loss happened on the way out and not on the way back. The search goes byte
        // by byte, so a text whose 16-bit form has 1A as half of a code unit, such as U+1A00,
        // would trip it.
        EXPECT_EQ(legacy.output.find(char(B_SUBSTITUTE)), std::string::npos) << c.encoding;
        Conversion back = toUtf8(c.encoding, legacy.output, ampleCapacity(legacy.output));
        EXPECT_EQ(back.consumed, int32(legacy.output.size())) << c.encoding;
        EXPECT_EQ(back.output, text) << c.encoding;
    }
}

struct PythonCodec {
    uint32 encoding;
    const char* codec;
};

// The order of this table is the order of the answers: the codec names are sent to Python from it,
// and the output is read back by walking it again.
const PythonCodec singleByteCodecs[] = {
    {B_ISO1_CONVERSION, "latin-1"},        {B_ISO2_CONVERSION, "iso8859_2"},
    {B_ISO3_CONVERSION, "iso8859_3"},      {B_ISO4_CONVERSION, "iso8859_4"},
    {B_ISO5_CONVERSION, "iso8859_5"},      {B_ISO6_CONVERSION, "iso8859_6"},
    {B_ISO7_CONVERSION, "iso8859_7"},      {B_ISO8_CONVERSION, "iso8859_8"},
    {B_ISO9_CONVERSION, "iso8859_9"},      {B_ISO10_CONVERSION, "iso8859_10"},
    {B_MAC_ROMAN_CONVERSION, "mac_roman"}, {B_MS_WINDOWS_CONVERSION, "cp1252"},
    {B_KOI8R_CONVERSION, "koi8_r"},        {B_MS_WINDOWS_1251_CONVERSION, "cp1251"},
    {B_MS_DOS_866_CONVERSION, "cp866"},    {B_MS_DOS_CONVERSION, "cp437"},
    {B_ISO13_CONVERSION, "iso8859_13"},    {B_ISO14_CONVERSION, "iso8859_14"},
    {B_ISO15_CONVERSION, "iso8859_15"},    {B_MS_WINDOWS_1250_CONVERSION, "cp1250"},
};

// For each codec named on a line, 256 lines: the UTF-8 of each byte in hex, or "None".
const char* const codecOracleScript = R"(
import sys
for codec in sys.stdin.read().split():
    for byte in range(256):
        try:
            print(bytes([byte]).decode(codec).encode('utf-8').hex())
        except UnicodeDecodeError:
            print('None')
)";

struct CodecDifference {
    uint32 encoding;
    int byte;
    // The bytes that iconv is expected to give in place of Python's answer.
    const char* utf8;
    const char* reason;
};

// A single Python run answers for all 20 codecs, which makes 20 * 256 = 5120 lines. No line says
// which byte it belongs to, so the loops below must read exactly one line per byte, in the order
// of the script.
TEST(UTF8Test, OneByteCharsetsMatchPythonCodecs) {
    // iconv's Mac table keeps the older mapping for these two bytes.
    const CodecDifference differences[] = {
        {B_MAC_ROMAN_CONVERSION, 0xC6, "\xCE\x94", "Greek capital delta, not the increment sign"},
        {B_MAC_ROMAN_CONVERSION, 0xF0, "\xEE\x80\x9E", "another private-use code for the logo"},
    };
    std::string input;
    for (const PythonCodec& codec : singleByteCodecs)
        input += std::string(codec.codec) + "\n";
    bool ok = false;
    std::string output = testing_support::runPython(codecOracleScript, input, ok);
    ASSERT_TRUE(ok) << "Python could not run";

    std::istringstream answers(output);
    for (const PythonCodec& codec : singleByteCodecs) {
        for (int byte = 0; byte < 256; byte++) {
            std::string answer;
            // Stops the whole test when the output is short, because every later comparison would
            // also lack its answer. The line is read even for a byte whose answer is then
            // replaced.
            ASSERT_TRUE(std::getline(answers, answer)) << codec.codec;
            std::string expected;
            if (answer == "None") {
                // A byte that Python leaves undefined must come out as the substitute, a single
                // byte in UTF-8.
                expected = std::string(1, char(B_SUBSTITUTE));
            } else {
                // Two hex digits make one byte: "c3a9" gives C3 and A9.
                for (size_t i = 0; i + 1 < answer.size(); i += 2)
                    expected += char(std::stoi(answer.substr(i, 2), nullptr, 16));
            }
            // Runs after Python's answer has been decoded so that a listed difference wins over
            // it.
            for (const CodecDifference& difference : differences)
                if (difference.encoding == codec.encoding && difference.byte == byte)
                    expected = difference.utf8;

            std::string single(1, char(byte));
            Conversion forth = toUtf8(codec.encoding, single, 8);
            EXPECT_EQ(forth.consumed, 1) << codec.codec << " byte " << byte;
            EXPECT_EQ(hex(forth.output), hex(expected)) << codec.codec << " byte " << byte;
            // An undefined byte has no way back. It gave the substitute 1A, and that would be
            // written as 1A and not as the byte the loop started from.
            if (answer != "None") {
                Conversion back = fromUtf8(codec.encoding, forth.output, 8);
                EXPECT_EQ(hex(back.output), hex(single)) << codec.codec << " byte " << byte;
            }
        }
    }
}

// Input that is consumed completely although part of it cannot be converted; expected includes the
// substitutes.
struct Substitution {
    bool toUtf8;
    uint32 encoding;
    std::string source;
    std::string expected;
};

// The rows fix how many substitutes a bad sequence gives. A correct beginning that breaks off
// counts once, so E2 82 before "A" gives one. Bytes that cannot begin or continue any character
// count singly: C0 AF gives two, ED A0 80 three and F4 90 80 80 four.
TEST(UTF8Test, UnconvertibleCharactersBecomeTheSubstitute) {
    // A bad sequence must not swallow what follows. In Shift-JIS, 82 20 gives the substitute and
    // then the space, because the second byte is read again on its own. An unpaired surrogate
    // costs its own two bytes, and the "A" behind it survives.
    const Substitution cases[] = {
        {false, B_ISO1_CONVERSION,
         "a\xE2\x82\xAC"
         "b",
         "a\x1A"
         "b"}, // € is not in Latin-1
        {false, B_ISO1_CONVERSION,
         "a\xFF"
         "b",
         "a\x1A"
         "b"},                                              // invalid UTF-8 byte
        {false, B_ISO1_CONVERSION, "\x80\xBF", "\x1A\x1A"}, // stray continuations
        {false, B_ISO1_CONVERSION,
         "\xE2\x82"
         "A",
         "\x1A"
         "A"},                                                      // cut short in the middle
        {false, B_ISO1_CONVERSION, "\xC0\xAF", "\x1A\x1A"},         // overlong "/"
        {false, B_ISO1_CONVERSION, "\xED\xA0\x80", "\x1A\x1A\x1A"}, // encoded surrogate
        {false, B_ISO1_CONVERSION, "\xF4\x90\x80\x80", "\x1A\x1A\x1A\x1A"}, // past U+10FFFF
        {false, B_KOI8R_CONVERSION, "\xC3\xA9", "\x1A"},                    // é is not in KOI8-R
        {false, B_UNICODE_CONVERSION, "\xF0\x9F\x98\x80",
         std::string("\x00\x1A", 2)}, // outside UCS-2
        {false, B_JIS_CONVERSION, "\xE3\x81\x82\xE2\x82\xAC",
         "\x1B$B\x24\x22\x1B(B\x1A"}, // back to ASCII first
        {true, B_MS_WINDOWS_CONVERSION,
         "a\x81"
         "b",
         "a\x1A"
         "b"},                                          // 0x81 is undefined
        {true, B_ISO6_CONVERSION, "\xA1", "\x1A"},      // unassigned in Arabic
        {true, B_SJIS_CONVERSION, "\x82\x20", "\x1A "}, // bad second byte
        {true, B_EUC_KR_CONVERSION,
         "\xFF"
         "A",
         "\x1A"
         "A"},
        {true, B_UNICODE_CONVERSION, std::string("\xD8\0\0A", 4),
         "\x1A"
         "A"},
        {true, B_UTF16_CONVERSION, std::string("\xDC\0\0A", 4),
         "\x1A"
         "A"},
    };
    for (const Substitution& c : cases) {
        Conversion conversion = convert(c.toUtf8, c.encoding, c.source, 32);
        EXPECT_EQ(conversion.status, B_OK) << hex(c.source);
        // Replaced bytes count as consumed. Were they left over, a caller that resumes at this
        // position would meet the same bad bytes forever.
        EXPECT_EQ(conversion.consumed, int32(c.source.size())) << hex(c.source);
        EXPECT_EQ(hex(conversion.output), hex(c.expected)) << c.encoding << ": " << hex(c.source);
    }
}

// The last row shows the width: one invalid source byte becomes a whole 16-bit unit, 00 3F, when
// the target is UTF-16.
TEST(UTF8Test, UsesTheSubstituteItIsGiven) {
    EXPECT_EQ(convert(false, B_ISO1_CONVERSION, "\xE2\x82\xAC!", 8, '?').output, "?!");
    EXPECT_EQ(convert(true, B_MS_WINDOWS_CONVERSION, "\x81!", 8, '?').output, "?!");
    EXPECT_EQ(hex(convert(false, B_UTF16_CONVERSION, "\xFF", 8, '?').output), "00 3F ");
}

// A call that stops before the end of its source, with the exact point where it stops. Used both
// for sources that end in mid-character and for destinations that fill up.
struct TightCase {
    bool toUtf8;
    uint32 encoding;
    std::string source;
    size_t capacity;
    int32 consumed;
    std::string output;
};

// The counterpart to the substitution cases: the same broken beginning is replaced when another
// byte proves it wrong, but left alone when the source simply ends, since the next call may bring
// the rest.
TEST(UTF8Test, TruncatedSequenceAtTheEndStaysUnconsumed) {
    // The room of 32 bytes is never the limit here. In the last row the pair D8 3D DE lacks its
    // fourth byte, so only the two bytes of "a" are consumed. An escape sequence that has only
    // begun, 1B 24, waits in the same way.
    const TightCase cases[] = {
        {false, B_ISO1_CONVERSION, "a\xE3\x81", 32, 1, "a"},
        {false, B_ISO1_CONVERSION, "a\xF0\x9F\x98", 32, 1, "a"},
        {false, B_UTF16_CONVERSION, "a\xC3", 32, 1, std::string("\0a", 2)},
        {true, B_SJIS_CONVERSION, "a\x82", 32, 1, "a"},
        {true, B_EUC_CONVERSION, "a\xA4", 32, 1, "a"},
        {true, B_JIS_CONVERSION, "a\x1B$", 32, 1, "a"},
        {true, B_UNICODE_CONVERSION, std::string("\0a\x30", 3), 32, 2, "a"},
        {true, B_UTF16_CONVERSION, std::string("\0a\xD8\x3D\xDE", 5), 32, 2, "a"},
    };
    for (const TightCase& c : cases) {
        Conversion conversion = convert(c.toUtf8, c.encoding, c.source, c.capacity);
        EXPECT_EQ(conversion.status, B_OK);
        EXPECT_EQ(conversion.consumed, c.consumed) << c.encoding << ": " << hex(c.source);
        EXPECT_EQ(hex(conversion.output), hex(c.output)) << c.encoding << ": " << hex(c.source);
    }
}

TEST(UTF8Test, ConvertsOnlyWhatFitsIntoATightBuffer) {
    // A character goes in whole or not at all. Two E9 bytes need 2 + 2 bytes in UTF-8, so room for
    // 3 takes one of them and leaves a byte unused. In ISO-2022-JP the kana needs 3 + 2 + 3 = 8
    // bytes, and the "a" behind it a ninth.
    const TightCase cases[] = {
        {true, B_ISO1_CONVERSION, "\xE9\xE9", 0, 0, ""},
        {true, B_ISO1_CONVERSION, "\xE9\xE9", 1, 0, ""},
        {true, B_ISO1_CONVERSION, "\xE9\xE9", 3, 1, "\xC3\xA9"},
        {true, B_ISO1_CONVERSION, "\xE9\xE9", 4, 2, "\xC3\xA9\xC3\xA9"},
        {true, B_MS_WINDOWS_CONVERSION, "a\x80", 3, 1, "a"},
        {true, B_SJIS_CONVERSION, "\x82\xA0\x82\xA2", 5, 2, "\xE3\x81\x82"},
        {true, B_MS_WINDOWS_CONVERSION, "\x81\x81", 1, 1, "\x1A"},
        {false, B_ISO1_CONVERSION,
         "a\xC3\xA9"
         "b",
         2, 3, "a\xE9"},
        {false, B_ISO1_CONVERSION, "\xFF\xFF", 1, 1, "\x1A"},
        {false, B_UNICODE_CONVERSION, "ab", 3, 1, std::string("\0a", 2)},
        {false, B_UTF16_CONVERSION, "\xF0\x9F\x98\x80", 3, 0, ""},
        {false, B_UTF16_CONVERSION, "\xF0\x9F\x98\x80", 4, 4, std::string("\xD8\x3D\xDE\x00", 4)},
        {false, B_SJIS_CONVERSION, "\xE3\x81\x82\xE3\x81\x84", 3, 3, "\x82\xA0"},
        // The shift back to ASCII must fit behind the last Japanese character.
        {false, B_JIS_CONVERSION,
         "\xE3\x81\x82"
         "a",
         5, 0, ""},
        {false, B_JIS_CONVERSION,
         "\xE3\x81\x82"
         "a",
         8, 3, "\x1B$B\x24\x22\x1B(B"},
        {false, B_JIS_CONVERSION,
         "\xE3\x81\x82"
         "a",
         9, 4, "\x1B$B\x24\x22\x1B(Ba"},
        {false, B_JIS_CONVERSION, "a\xE3\x81\x82", 3, 1, "a"},
    };
    for (const TightCase& c : cases) {
        Conversion conversion = convert(c.toUtf8, c.encoding, c.source, c.capacity);
        // A full buffer is not an error. The caller learns of it from the consumed count, which is
        // 0 when not even the first character fits.
        EXPECT_EQ(conversion.status, B_OK);
        EXPECT_TRUE(conversion.guardIntact) << hex(c.source) << " into " << c.capacity;
        EXPECT_EQ(conversion.consumed, c.consumed) << hex(c.source) << " into " << c.capacity;
        EXPECT_EQ(hex(conversion.output), hex(c.output)) << hex(c.source) << " into " << c.capacity;
    }
}

// Random bytes, or random pieces of valid UTF-8 and random bytes mixed.
std::string randomText(std::mt19937& random, bool mostlyUtf8) {
    // Characters of one to four bytes, so that cuts can fall at each length, and the sequence that
    // shifts ISO-2022-JP into Japanese, which is plain ASCII as far as UTF-8 is concerned.
    static const char* const pieces[] = {"a",
                                         " ",
                                         "\xC3\xA9",
                                         "\xE2\x82\xAC",
                                         "\xE3\x81\x82",
                                         "\xE4\xB8\x80",
                                         "\xD0\x9F",
                                         "\xF0\x9F\x98\x80",
                                         "\x1B$B"};
    std::string text;
    // A target of 0 to 47 bytes. The last piece may go past it: 46 bytes plus a piece of four
    // makes 50.
    size_t length = random() % 48;
    while (text.size() < length) {
        // Three draws in four take a piece, the fourth a raw byte. Without mostlyUtf8 the left
        // side already decides and no number is drawn; adding or removing a draw changes every
        // text that follows from the same seed.
        if (mostlyUtf8 && random() % 4 != 0)
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        else
            text += char(random() % 256);
    }
    return text;
}

TEST(UTF8Test, RandomInputNeverWritesPastTheBuffer) {
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(20260101);
    for (uint32 encoding : allEncodings) {
        for (int round = 0; round < 300; round++) {
            bool toUtf8 = round % 2 == 0;
            // Even rounds read and odd rounds write. Of the 300 rounds, the 75 with round % 4 == 1
            // write mostly valid UTF-8, and the 75 with round % 4 == 3 write from raw bytes.
            std::string source = randomText(random, round % 4 == 1);
            // From 0 to 23 bytes against sources of up to 50, so that many calls have to stop at
            // the end of the buffer.
            size_t capacity = random() % 24;
            Conversion conversion = convert(toUtf8, encoding, source, capacity);
            ASSERT_EQ(conversion.status, B_OK);
            ASSERT_TRUE(conversion.guardIntact) << encoding << ": " << hex(source);
            ASSERT_LE(conversion.output.size(), capacity);
            ASSERT_GE(conversion.consumed, 0);
            ASSERT_LE(conversion.consumed, int32(source.size()));
            if (toUtf8) {
                // Holds for raw input as well: invalid bytes turn into the substitute, and a
                // character that does not fit is left out whole and never cut.
                ASSERT_TRUE(isValidUtf8(conversion.output)) << encoding << ": " << hex(source);
            }
        }
    }
}

// Converting piece by piece through small buffers, the state handed on, gives what one call
// gives. Left out: writing ISO-2022-JP, where every call ends in ASCII.
TEST(UTF8Test, ConversionResumesWhereATightBufferStopped) {
    std::mt19937 random(42);
    for (uint32 encoding : allEncodings) {
        for (int round = 0; round < 200; round++) {
            bool toUtf8 = round % 2 == 0;
            if (!toUtf8 && encoding == B_JIS_CONVERSION)
                continue;
            std::string source = randomText(random, round % 4 == 1);
            // The reference: one call with a fresh state and room to spare, which stops only at an
            // unfinished sequence at the end.
            Conversion whole = convert(toUtf8, encoding, source, ampleCapacity(source));

            std::string pieces;
            size_t position = 0;
            int32 state = 0;
            while (position < source.size()) {
                // At least 8 bytes of room, enough for any single character of the encodings
                // tested here. A call that consumes nothing has therefore met an unfinished
                // sequence and not a full buffer.
                Conversion piece = convert(toUtf8, encoding, source.substr(position),
                                           8 + random() % 16, B_SUBSTITUTE, &state);
                // Without this exit the loop would offer the same unfinished tail again and again.
                if (piece.consumed == 0)
                    break;
                position += size_t(piece.consumed);
                pieces += piece.output;
            }
            // Position stands before the unfinished tail, if there is one, so it is compared with
            // what the single call consumed and not with the source's length.
            ASSERT_EQ(int32(position), whole.consumed) << encoding << ": " << hex(source);
            ASSERT_EQ(hex(pieces), hex(whole.output)) << encoding << ": " << hex(source);
        }
    }
}

// What a text gives when converted in several calls, the state handed on from call to call.
struct Resumed {
    // Counted from the start of the text, so it is also the offset at which the next call begins.
    size_t consumed = 0;
    std::string output;
    // Starts true and also turns false when a call returns an error, not only when one writes too
    // far.
    bool guardIntact = true;
};

void takeCall(Resumed& resumed, const Conversion& call) {
    resumed.consumed += size_t(call.consumed);
    resumed.output += call.output;
    // Once false it stays false, so a single bad call among many is still seen at the end.
    resumed.guardIntact = resumed.guardIntact && call.guardIntact && call.status == B_OK;
}

// The text arrives pieceSize bytes at a time; each call gets what the last left unconsumed and
// the new piece, with room for all of it.
Resumed convertInSourcePieces(bool toUtf8, uint32 encoding, const std::string& text,
                              size_t pieceSize) {
    // Needs a pieceSize of at least 1, or a text that is not empty would never arrive. With E3 81
    // 82 in pieces of one byte, the calls get E3, then E3 81, then all three bytes and consume 0,
    // 0 and 3; a last call with an empty source ends the loop.
    Resumed resumed;
    int32 state = 0;
    size_t arrived = 0;
    for (;;) {
        arrived = std::min(text.size(), arrived + pieceSize);
        // Begins at the first unconsumed byte, not at the newest one: the converter keeps no
        // source bytes, so an unfinished sequence has to be offered again together with its
        // continuation.
        std::string source = text.substr(resumed.consumed, arrived - resumed.consumed);
        Conversion call =
            convert(toUtf8, encoding, source, ampleCapacity(source), B_SUBSTITUTE, &state);
        takeCall(resumed, call);
        // Both conditions are needed. Consuming nothing while bytes are still to come only means
        // that a character is not complete yet.
        if (arrived == text.size() && call.consumed == 0)
            return resumed;
    }
}

// All of the text is there; each call writes at most capacity bytes.
Resumed convertThroughDestination(bool toUtf8, uint32 encoding, const std::string& text,
                                  size_t capacity) {
    // Each call is offered everything that remains, so only the capacity cuts the text.
    Resumed resumed;
    int32 state = 0;
    for (;;) {
        Conversion call = convert(toUtf8, encoding, text.substr(resumed.consumed), capacity,
                                  B_SUBSTITUTE, &state);
        takeCall(resumed, call);
        // Ends on the consumed count and not on empty output, because a byte order mark or a shift
        // sequence can be consumed without anything being written. A capacity too small for the
        // next character also ends here, and the comparison then finds too few bytes consumed.
        if (call.consumed == 0)
            return resumed;
    }
}

struct Sample {
    uint32 encoding;
    std::string text;
};

// Texts in each encoding for reading in pieces: the sample texts written in it, the known bytes
// among others, what is cut or carried across calls, and invalid bytes.
std::vector<Sample> encodedSamples() {
    // The samples need no known result, as each is compared only with its own conversion in one
    // call. Text that makes little sense in its encoding is therefore as useful as proper text.
    std::vector<Sample> samples;
    for (const RoundTrip& trip : roundTrips) {
        std::string utf8 = trip.utf8;
        // Made by the converter itself. What the bytes should be is checked elsewhere; here they
        // only have to be the same input for both ways of reading.
        samples.push_back(
            {trip.encoding, fromUtf8(trip.encoding, utf8, ampleCapacity(utf8)).output});
    }
    // The character stands once between ASCII and once near the end. For the 16-bit encodings the
    // three bytes in front shift the pairing by one byte, which gives other units but is still a
    // valid sample.
    for (const KnownBytes& known : knownBytes)
        samples.push_back({known.encoding, "ab " + known.legacy + " cd" + known.legacy + "\n"});
    // Rows with something to remember or to wait for: switches between character sets, escape
    // sequences that break off or end the text, marks at the start and again further on, unpaired
    // surrogates, odd lengths, and lead bytes with a bad second byte or none.
    const Sample carried[] = {
        {B_JIS_CONVERSION, "\x1B$BF|K\\\x1B(B"}, // 日本
        {B_JIS_CONVERSION, "a\x1B$B$\"\x1B(Jb\\\x1B$@0!\n0\"\x1B(B~"},
        {B_JIS_CONVERSION, "\x1B$BF\x1B(ZAB\x1B(B\x1B$(Dx\x80y\x1B\x1B$BF|\x1B(B\x1B$"},
        {B_JIS_CONVERSION, "\x1B$BF|\x1B(\x1B$BK\\\x1B\x80\x1B(Bz"},
        {B_UTF16_CONVERSION, std::string("\xFE\xFF\0A\xFE\xFF\0B\xFF\xFE\0C", 12)},
        {B_UTF16_CONVERSION, std::string("\xFF\xFE"
                                         "A\0\xFF\xFE"
                                         "B\0\xFE\xFF"
                                         "C\0",
                                         12)},
        {B_UTF16_CONVERSION, std::string("\0A\xFE\xFF\xD8\x3D\xDE\0\xDC\0\0B\xD8\0", 14)},
        {B_UTF16_CONVERSION, std::string("\xFF\xFE\x3D\xD8\0\xDE\0\xDC"
                                         "A",
                                         9)},
        {B_UNICODE_CONVERSION, std::string("\xFE\xFF\0A\xFF\xFE\xD8\0\0B\0", 11)},
        {B_SJIS_CONVERSION, "\x82\xA0\x82\x20\x82\xA0\xFF\x82"},
        {B_EUC_CONVERSION, "\xA4\xA2\x8F\xA1\x41\x8F\xB0\xA1\xA4"},
        {B_BIG5_CONVERSION, "\xA4\x40\xFF\xA4\x40\xA4"},
        {B_GBK_CONVERSION, "\xD2\xBB\x80\xD2\xBB\xD2"},
        {B_MS_WINDOWS_CONVERSION, "a\x81\x80 b"},
    };
    samples.insert(samples.end(), std::begin(carried), std::end(carried));
    std::mt19937 random(11);
    // Two random texts per encoding, one of raw bytes and one of mostly valid UTF-8.
    for (uint32 encoding : allEncodings)
        for (int round = 0; round < 2; round++)
            samples.push_back({encoding, randomText(random, round == 1)});
    return samples;
}

// UTF-8 texts for writing in pieces, valid and not, in every encoding.
std::vector<std::string> utf8Samples() {
    std::vector<std::string> samples;
    for (const RoundTrip& trip : roundTrips)
        samples.push_back(trip.utf8);
    // Holds a complete four-byte character, a sequence broken off by a letter, an encoded
    // surrogate, and at the very end three bytes of a four-byte character, which must stay
    // unconsumed however the text is cut.
    samples.push_back("A\xF0\x9F\x98\x80"
                      "B \xE2\x82"
                      "A\xED\xA0\x80\xC3\xA9\xF0\x9F\x98");
    // Alternates between Japanese and characters outside it, which makes ISO-2022-JP shift back
    // and forth and return to ASCII before substitutes.
    samples.push_back("\xE6\x97\xA5\xE6\x9C\xAC"
                      "a\xE2\x82\xAC\xE8\xAA\x9E\xFF\xE3\x81\x82");
    return samples;
}

// Compares what the calls of one way of cutting a text give with what one call gives.
using ReadBack = std::string (*)(uint32 encoding, const std::string& written);

// Checks the calls, then the consumed count, then the output, and reports the first difference.
// Returning a result in place of asserting lets the caller add the text and the size of the cut to
// the message.
testing::AssertionResult sameAsOneCall(const Resumed& pieces, const Conversion& whole,
                                       uint32 encoding, ReadBack readBack) {
    if (!pieces.guardIntact)
        return testing::AssertionFailure() << "a call failed or wrote past its buffer";
    // Both ways must leave the same unfinished tail. Equal output alone would not show this, since
    // a tail that is dropped and a tail that is left write the same nothing.
    if (pieces.consumed != size_t(whole.consumed))
        return testing::AssertionFailure()
               << "consumed " << pieces.consumed << " instead of " << whole.consumed;
    // Both sides go through the same function, so differences that it levels out do not count as
    // failures.
    std::string got = readBack(encoding, pieces.output);
    std::string expected = readBack(encoding, whole.output);
    if (got != expected)
        return testing::AssertionFailure() << "gave " << hex(got) << "instead of " << hex(expected);
    return testing::AssertionSuccess();
}

// The text in source pieces of every size, and through every destination from smallest bytes.
void expectEveryCutGivesOneCall(bool toUtf8, uint32 encoding, const std::string& text,
                                size_t smallest, ReadBack readBack) {
    // A failed ASSERT returns only from this helper, so the calling test goes on with its next
    // sample. An empty text has no cut to try and passes.
    Conversion whole = convert(toUtf8, encoding, text, ampleCapacity(text));
    for (size_t size = 1; size <= text.size(); size++)
        ASSERT_TRUE(sameAsOneCall(convertInSourcePieces(toUtf8, encoding, text, size), whole,
                                  encoding, readBack))
            << encoding << ": " << hex(text) << " in pieces of " << size;
    // Starts at smallest because below it some character would never fit and the text would stop
    // there. At the length of the whole output, nothing is left to cut.
    for (size_t capacity = smallest; capacity <= whole.output.size(); capacity++)
        ASSERT_TRUE(sameAsOneCall(convertThroughDestination(toUtf8, encoding, text, capacity),
                                  whole, encoding, readBack))
            << encoding << ": " << hex(text) << " through " << capacity;
}

// For output that has to match byte for byte. The encoding plays no part but belongs to the
// signature of ReadBack.
std::string asWritten(uint32, const std::string& written) {
    return written;
}

// ISO-2022-JP comes back to ASCII at the end of every call, so its pieces are compared by the
// text they read back as.
std::string asReadBack(uint32 encoding, const std::string& written) {
    if (encoding != B_JIS_CONVERSION)
        return written;
    return toUtf8(encoding, written, ampleCapacity(written)).output;
}

// Compared as raw bytes: UTF-8 has no shift sequences, so the places where a text was cut must
// leave no trace in the output.
TEST(UTF8Test, TextReadInPiecesOfEverySizeGivesTheBytesOfOneCall) {
    // Four bytes hold any one character in UTF-8.
    for (const Sample& sample : encodedSamples())
        expectEveryCutGivesOneCall(true, sample.encoding, sample.text, 4, asWritten);
}

// Writes all 22 texts to every encoding, also to charsets that lack their characters. Cuts
// therefore fall around substitutes as well as around converted characters.
TEST(UTF8Test, TextWrittenInPiecesOfEverySizeGivesTheTextOfOneCall) {
    for (uint32 encoding : allEncodings) {
        // Room for a character with its shift sequences, or for a surrogate pair.
        size_t smallest = encoding == B_JIS_CONVERSION ? 8 : 4;
        for (const std::string& text : utf8Samples())
            expectEveryCutGivesOneCall(false, encoding, text, smallest, asReadBack);
    }
}

TEST(UTF8Test, ShiftStateCarriesOverToTheNextCall) {
    // Ten bytes: the shift to Japanese, two characters of two bytes each, and the shift back to
    // ASCII.
    const std::string japan = "\x1B$BF|K\\\x1B(B";
    int32 state = 0;
    // Room for 3 bytes holds exactly one of the two characters, so the call stops after 5 source
    // bytes, in the middle of the Japanese run.
    Conversion first = convert(true, B_JIS_CONVERSION, japan, 3, B_SUBSTITUTE, &state);
    EXPECT_EQ(first.output, "\xE6\x97\xA5"); // 日
    // The shift sequence has been consumed and will not be seen again; only the state still tells
    // that the text is in Japanese.
    EXPECT_NE(state, 0);
    // This piece starts with "K\" and no escape sequence. With a state of 0 these two bytes would
    // be read as ASCII.
    Conversion second = convert(true, B_JIS_CONVERSION, japan.substr(size_t(first.consumed)), 16,
                                B_SUBSTITUTE, &state);
    EXPECT_EQ(second.output, "\xE6\x9C\xAC"); // 本
    EXPECT_EQ(first.consumed + second.consumed, int32(japan.size()));
    // The closing shift has been read, which brings the text back to its initial state.
    EXPECT_EQ(state, 0);
}

TEST(UTF8Test, OnlyAByteOrderMarkAtTheStartOfTheTextCounts) {
    struct Case {
        std::string utf16;
        std::string utf8;
    };
    // The same two bytes count differently by place. In the last two rows the first pair sets the
    // byte order and vanishes, while the second pair, read in that order, is the character U+FEFF
    // and gives EF BB BF.
    const Case cases[] = {
        {std::string("\0A\xFE\xFF\0B", 6), "A\xEF\xBB\xBF"
                                           "B"}, // U+FEFF inside
        {std::string("\0A\xFF\xFE\0B", 6), "A\xEF\xBF\xBE"
                                           "B"}, // U+FFFE inside
        {std::string("\xFE\xFF\xFE\xFF\0B", 6), "\xEF\xBB\xBF"
                                                "B"}, // a mark, then U+FEFF
        {std::string("\xFF\xFE\xFF\xFE"
                     "B\0",
                     6),
         "\xEF\xBB\xBF"
         "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(toUtf8(B_UTF16_CONVERSION, c.utf16, 32).output), hex(c.utf8)) << hex(c.utf16);
        // The second call of the text reads its first two bytes as a character.
        int32 state = 0;
        // Takes just the first two bytes, either a mark or the letter "A". In both cases the byte
        // order is settled afterwards and must reach the next call through state, or a second mark
        // would be taken for a first one.
        Conversion first =
            convert(true, B_UTF16_CONVERSION, c.utf16.substr(0, 2), 32, B_SUBSTITUTE, &state);
        Conversion rest =
            convert(true, B_UTF16_CONVERSION, c.utf16.substr(2), 32, B_SUBSTITUTE, &state);
        EXPECT_EQ(hex(first.output + rest.output), hex(c.utf8)) << hex(c.utf16);
    }
}

TEST(UTF8Test, StateNoCallLeavesGivesBadValue) {
    struct Case {
        uint32 encoding;
        int32 state;
    };
    // Values just outside what a call can leave, and negative ones. ISO-8859-1 has nothing to
    // carry, so even 1 is refused. A change to the state values of UTF-16 or ISO-2022-JP has to be
    // matched here.
    const Case cases[] = {
        {B_ISO1_CONVERSION, 1}, {B_UTF16_CONVERSION, 3}, {B_UTF16_CONVERSION, -1},
        {B_JIS_CONVERSION, 4},  {B_JIS_CONVERSION, -1},
    };
    for (const Case& c : cases) {
        char dest[8];
        // Set anew for each row because the call may change them. They are valid, which leaves the
        // state as the only reason for the refusal.
        int32 sourceLength = 2;
        int32 destLength = 8;
        int32 state = c.state;
        EXPECT_EQ(convert_to_utf8(c.encoding, "ab", &sourceLength, dest, &destLength, &state),
                  B_BAD_VALUE)
            << c.encoding << " state " << c.state;
    }
}

TEST(UTF8Test, SixteenBitTargetGetsTheSubstituteAsOneCodeUnit) {
    for (uint32 encoding : {uint32(B_UNICODE_CONVERSION), uint32(B_UTF16_CONVERSION)}) {
        // Each target needs its own obstacle: UTF-16 can hold U+1F600 as a surrogate pair, so only
        // invalid UTF-8 forces a substitute there.
        const std::string source = encoding == B_UNICODE_CONVERSION ? "A\xF0\x9F\x98\x80"
                                                                      "B" // outside UCS-2
                                                                    : "A\xE2\x82"
                                                                      "B"; // invalid UTF-8
        // BF is negative where char is signed. Widened with its sign it would give FF BF; the
        // expected unit is 00 BF.
        EXPECT_EQ(hex(convert(false, encoding, source, 16, char(0xBF)).output),
                  "00 41 00 BF 00 42 ")
            << encoding;
        // No room for the whole unit: nothing of it is written.
        Conversion tight = convert(false, encoding, source, 3, char(0xBF));
        // After 00 41 one of the three bytes is left, too few for the two-byte unit. The bad
        // sequence stays unconsumed, so only the "A" counts.
        EXPECT_EQ(tight.consumed, 1) << encoding;
        EXPECT_EQ(hex(tight.output), "00 41 ") << encoding;
    }
    // A shifting target comes back to ASCII before the byte.
    EXPECT_EQ(
        hex(convert(false, B_JIS_CONVERSION, "\xE3\x81\x82\xE2\x82\xAC", 16, char(0xBF)).output),
        hex("\x1B$B\x24\x22\x1B(B\xBF"));
}

// The string helpers allocate three bytes per input byte to UTF-8 and two back; that is always
// enough except for ISO-2022-JP, whose shift sequences can take more.
TEST(UTF8Test, HelperBufferSizesHoldEveryConversion) {
    std::mt19937 random(7);
    for (uint32 encoding : allEncodings) {
        for (int round = 0; round < 200; round++) {
            bool toUtf8 = round % 2 == 0;
            // The kana U+3042 shows why: its 3 bytes allow 6, but with both shift sequences it
            // takes 8.
            if (!toUtf8 && encoding == B_JIS_CONVERSION)
                continue;
            std::string source = randomText(random, round % 4 == 1);
            // Both factors are reached: byte 80 of Windows-1252 becomes the three bytes of the
            // euro sign, and the letter "a" becomes 00 61 in a 16-bit target.
            size_t perByte = toUtf8 ? 3 : 2;
            Conversion sized = convert(toUtf8, encoding, source, source.size() * perByte);
            Conversion ample = convert(toUtf8, encoding, source, ampleCapacity(source));
            ASSERT_EQ(sized.consumed, ample.consumed) << encoding << ": " << hex(source);
            ASSERT_EQ(hex(sized.output), hex(ample.output)) << encoding << ": " << hex(source);
        }
    }
}

TEST(UTF8Test, UnknownEncodingGivesError) {
    // The first value is the one right behind the last enumerator, so it has to move when the enum
    // grows; uint32(-1) is the largest value there is. The casts give the list a single element
    // type, which a braced list in a range loop requires.
    for (uint32 encoding : {uint32(B_MS_WINDOWS_1250_CONVERSION + 1), uint32(1000), uint32(-1)}) {
        EXPECT_EQ(toUtf8(encoding, "abc", 16).status, B_ERROR) << encoding;
        EXPECT_EQ(fromUtf8(encoding, "abc", 16).status, B_ERROR) << encoding;
    }
}

// Each call has exactly one thing wrong with it. The state is nullptr throughout, which is allowed
// and so cannot be the cause of the B_BAD_VALUE.
TEST(UTF8Test, MissingOrNegativeArgumentsGiveBadValue) {
    char dest[8];
    int32 sourceLength = 3;
    int32 destLength = 8;
    EXPECT_EQ(
        convert_to_utf8(B_ISO1_CONVERSION, nullptr, &sourceLength, dest, &destLength, nullptr),
        B_BAD_VALUE);
    EXPECT_EQ(convert_from_utf8(B_ISO1_CONVERSION, "abc", nullptr, dest, &destLength, nullptr),
              B_BAD_VALUE);
    EXPECT_EQ(
        convert_from_utf8(B_ISO1_CONVERSION, "abc", &sourceLength, nullptr, &destLength, nullptr),
        B_BAD_VALUE);
    EXPECT_EQ(convert_to_utf8(B_ISO1_CONVERSION, "abc", &sourceLength, dest, nullptr, nullptr),
              B_BAD_VALUE);
    sourceLength = -1;
    EXPECT_EQ(convert_to_utf8(B_ISO1_CONVERSION, "abc", &sourceLength, dest, &destLength, nullptr),
              B_BAD_VALUE);
    // Back to a valid length, so that the negative destination length is the only fault of the
    // last call.
    sourceLength = 3;
    destLength = -1;
    EXPECT_EQ(
        convert_from_utf8(B_ISO1_CONVERSION, "abc", &sourceLength, dest, &destLength, nullptr),
        B_BAD_VALUE);
}

TEST(UTF8Test, ConvertsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // One counter per thread, so no lock is needed. The vector gets its full size before the first
    // thread starts and must not grow afterwards, because the threads hold a reference to it.
    std::vector<int> mismatches(8, 0);
    for (size_t t = 0; t < mismatches.size(); t++) {
        // t is captured by value since the loop goes on changing it while the thread runs; by
        // reference, threads could count in each other's slots.
        threads.emplace_back([&mismatches, t] {
            for (int round = 0; round < 300; round++) {
                // The offset t starts every thread at a different entry, so different encodings
                // are converted at the same time. With 28 entries, 300 rounds go through the table
                // more than ten times.
                const KnownBytes& known =
                    knownBytes[(t + size_t(round)) % (sizeof knownBytes / sizeof knownBytes[0])];
                if (toUtf8(known.encoding, known.legacy, 32).output != known.utf8)
                    mismatches[t]++;
                if (fromUtf8(known.encoding, known.utf8, 32).output != known.legacy)
                    mismatches[t]++;
            }
        });
    }
    // The counters may be read only after all threads have been joined. Destroying a thread that
    // is still joinable would also end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

} // namespace
