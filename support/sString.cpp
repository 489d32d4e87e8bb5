// Static helpers on NUL-terminated byte strings used by every program of the suite.
#include "sString.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "AsciiText.h"
#include "BList.h"
#include "BNode.h"
#include "TypeConstants.h"
#include "UTF8.h"

namespace {

using ascii::isWhite;
using ascii::lowerCase;

bool isHexLetter(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return INT_MAX;
}

// strtoul's rules in the C locale for an unsigned type of any width: leading white space, a
// sign (a minus negates modulo 2^bits), a 0x prefix in base 16 only when a digit follows,
// saturation on overflow. Returns where the conversion stopped: text itself when no digit
// was found (value 0).
template <typename Unsigned>
const char* parseUnsigned(const char* text, int base, Unsigned& value) {
    const Unsigned maximum = std::numeric_limits<Unsigned>::max();
    const char* p = text;
    while (isWhite(*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16)
        p += 2;

    const char* digits = p;
    Unsigned result = 0;
    bool overflow = false;
    for (int digit; (digit = digitValue(*p)) < base; p++) {
        Unsigned d = static_cast<Unsigned>(digit);
        if (overflow || result > (maximum - d) / static_cast<Unsigned>(base))
            overflow = true;
        else
            result = result * static_cast<Unsigned>(base) + d;
    }
    if (p == digits) {
        value = 0;
        return text;
    }
    value = overflow ? maximum : (negative ? static_cast<Unsigned>(0 - result) : result);
    return p;
}

template <typename Unsigned> bool parseNumber(const char* text, Unsigned& value) {
    if (text == nullptr)
        return false;
    bool sawHexPrefix = false;
    const char* stop;
    if (text[0] == '0') {
        stop = parseUnsigned(text, 8, value);
        if (*stop == '\0')
            return true;
        sawHexPrefix = *stop == 'x';
    }
    stop = parseUnsigned(text, 10, value);
    if (*stop == '\0')
        return true;
    if (!isHexLetter(*stop) && !sawHexPrefix)
        return false;
    stop = parseUnsigned(text, 16, value);
    return *stop == '\0';
}

char* newString(const char* bytes, size_t length) {
    if (length == SIZE_MAX)
        return nullptr;
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr)
        return nullptr;
    if (length > 0)
        memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

char* newString(const std::string& text) {
    return newString(text.data(), text.size());
}

char* joinStrings(std::initializer_list<const char*> parts) {
    size_t total = 0;
    bool any = false;
    for (const char* part : parts) {
        if (part != nullptr) {
            total += strlen(part);
            any = true;
        }
    }
    if (!any)
        return nullptr;
    char* joined = new (std::nothrow) char[total + 1];
    if (joined == nullptr)
        return nullptr;
    char* end = joined;
    for (const char* part : parts) {
        if (part != nullptr) {
            size_t length = strlen(part);
            memcpy(end, part, length);
            end += length;
        }
    }
    *end = '\0';
    return joined;
}

// One loop for both tokenizers; separators NULL means "white space ends a token". Each token
// is copied down in place, so the write position never passes the read position.
char** tokenize(char* line, const char* separators, uint16 index) {
    if (line == nullptr)
        return nullptr;
    auto endsToken = [separators](char c) {
        return separators != nullptr ? sString::isCharElement(c, separators) : isWhite(c);
    };
    try {
        std::vector<char*> tokens;
        char* p = line;
        for (;;) {
            // The start of the next token, if any.
            while (isWhite(*p) || (separators != nullptr && sString::isCharElement(*p, separators)))
                p++;
            if (*p == '\0')
                break;
            // The token, without its quotes and with each backslash taking the byte behind it
            // literally, ended with a NUL where it stands.
            bool quoted = *p == '"';
            if (quoted)
                p++;
            char* token = p;
            char* out = p;
            while (*p != '\0') {
                char c = *p++;
                if (quoted ? c == '"' : endsToken(c))
                    break;
                if (c == '\\') {
                    if (*p == '\0')
                        break;
                    c = *p++;
                }
                assert(out < p);
                *out++ = c;
            }
            *out = '\0';
            tokens.push_back(token);
        }
        // index empty slots, the tokens, and a NULL at the end.
        if (tokens.empty() && index == 0)
            return nullptr;
        size_t slots = size_t(index) + tokens.size() + 1;
        char** array = new (std::nothrow) char*[slots];
        if (array == nullptr)
            return nullptr;
        std::fill(array, array + index, nullptr);
        std::copy(tokens.begin(), tokens.end(), array + index);
        array[slots - 1] = nullptr;
        return array;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ssize_t readRetrying(int descriptor, char* buffer, uint64 size) {
    size_t request = static_cast<size_t>(std::min<uint64>(size, SSIZE_MAX));
    ssize_t got;
    do
        got = read(descriptor, buffer, request);
    while (got < 0 && errno == EINTR);
    return got;
}

// The room the string helpers give their results, as the callers expect it.
constexpr size_t hexTextSize = 21;       // a 64-bit value in hexadecimal and the NUL
constexpr size_t streamChunkSize = 4096; // bytes a stream line is gathered in at a time
constexpr size_t attributeBufferSize = 4096;
constexpr size_t utf8BytesPerInput = 3;
constexpr size_t legacyBytesPerInput = 2;
// Room kept free behind a conversion's output, so that a full output is told from one that
// merely ended near the end.
constexpr size_t conversionSlack = 16;

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int base64Letters = 64;
constexpr int base64Bits = 6;
constexpr int bitsPerByte = 8;
constexpr uint32 base64Mask = (1u << base64Bits) - 1;

// The decoder's classes of the bytes that are not letters.
enum : uint8 { kBase64White = base64Letters, kBase64Pad, kBase64End, kBase64Bad = 255 };

// The meaning of every byte for the decoder, so that random text costs no branch per class.
struct Base64Table {
    uint8 values[256];
    constexpr Base64Table() : values() {
        for (uint8& value : values)
            value = kBase64Bad;
        for (int i = 0; i < base64Letters; i++)
            values[static_cast<unsigned char>(base64Alphabet[i])] = static_cast<uint8>(i);
        for (char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            values[static_cast<unsigned char>(c)] = kBase64White;
        values[static_cast<unsigned char>('=')] = kBase64Pad;
        values[0] = kBase64End;
    }
};
constexpr Base64Table base64Table;

// True when prefix matches the start of text, ignoring case.
bool hasPrefixIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; prefix++, text++) {
        if (lowerCase(*text) != lowerCase(*prefix))
            return false;
    }
    return true;
}

// The value of the first name that behind starts with, ignoring case, and that name's length;
// NULL when no name matches (or the matching one has no value). A NULL name ends the names.
const char* valueOfName(const char* behind, const BList* names, const BList* values,
                        size_t* nameLength) {
    int32 count = names != nullptr ? names->CountItems() : 0;
    for (int32 i = 0; i < count; i++) {
        const char* name = static_cast<const char*>(names->ItemAt(i));
        if (name == nullptr)
            break;
        if (hasPrefixIgnoringCase(behind, name)) {
            *nameLength = strlen(name);
            return values != nullptr ? static_cast<const char*>(values->ItemAt(i)) : nullptr;
        }
    }
    return nullptr;
}

typedef status_t (*Converter)(uint32, const char*, int32*, char*, int32*, int32*, char);

// The conversion gets exactly the room allocated. A target that needs more than
// bytesPerInput per input byte (escape sequences) stops early with its output full; the
// room is then doubled rather than losing the tail.
char* convertText(Converter convert, const char* text, uint32 encoding, size_t bytesPerInput) {
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text);
    if (length > size_t(INT32_MAX - conversionSlack) / bytesPerInput)
        return nullptr;
    size_t capacity = length * bytesPerInput;
    for (;;) {
        char* output = new (std::nothrow) char[capacity + 1];
        if (output == nullptr)
            return nullptr;
        int32 sourceLength = static_cast<int32>(length);
        int32 outputLength = static_cast<int32>(capacity);
        if (convert(encoding, text, &sourceLength, output, &outputLength, nullptr, B_SUBSTITUTE) !=
            B_OK) {
            delete[] output;
            return nullptr;
        }
        bool outputFull = size_t(outputLength) + conversionSlack > capacity;
        if (size_t(sourceLength) >= length || !outputFull ||
            capacity > size_t(INT32_MAX - conversionSlack) / 2) {
            output[outputLength] = '\0';
            return output;
        }
        delete[] output;
        capacity = capacity * 2 + conversionSlack;
    }
}

} // namespace

bool sString::toUint32(const char* text, uint32& value) {
    return parseNumber(text, value);
}

bool sString::toUint64(const char* text, uint64& value) {
    return parseNumber(text, value);
}

uint32 sString::toUint32(const char* text) {
    uint32 value = 0;
    parseNumber(text, value);
    return value;
}

uint64 sString::toUint64(const char* text) {
    uint64 value = 0;
    parseNumber(text, value);
    return value;
}

char** sString::getArguments(char* line, uint16 index) {
    return tokenize(line, nullptr, index);
}

char** sString::getArguments(char* line, const char* separators, uint16 index) {
    return tokenize(line, separators != nullptr ? separators : "", index);
}

char* sString::splitString(char* text, const char* delimiters, char** rest) {
    if (text == nullptr)
        return nullptr;
    while (isCharElement(*text, delimiters))
        text++;
    if (*text == '\0') {
        if (rest != nullptr)
            *rest = nullptr;
        return nullptr;
    }
    char* token = text;
    while (*text != '\0' && !isCharElement(*text, delimiters))
        text++;
    char* next = nullptr;
    if (*text != '\0') {
        *text = '\0';
        next = text + 1;
    }
    if (rest != nullptr)
        *rest = next;
    return token;
}

bool sString::isCharElement(char c, const char* set) {
    return c != '\0' && set != nullptr && strchr(set, c) != nullptr;
}

// Greedy matching that only ever returns to the most recent wildcard: a later wildcard can
// absorb whatever an earlier one could, so O(pattern * text) steps suffice. A "*" of the
// pattern meeting a "*" of the text is taken literally first, as the literal prefix rule
// wants; only a mismatch at a pattern "*" opens a wildcard.
bool sString::matchPattern(const char* pattern, const char* text) {
    if (pattern == nullptr || text == nullptr)
        return false;
    const char* resumePattern = nullptr; // behind the last wildcard run
    const char* resumeText = nullptr;    // where that run's current attempt starts
    for (;;) {
        if (*text == '\0') {
            while (*pattern == '*')
                pattern++;
            return *pattern == '\0';
        }
        if (lowerCase(*pattern) == lowerCase(*text)) {
            pattern++;
            text++;
        } else if (*pattern == '*') {
            while (*pattern == '*')
                pattern++;
            if (*pattern == '\0')
                return true;
            resumePattern = pattern;
            resumeText = text;
        } else if (resumePattern != nullptr && *++resumeText != '\0') {
            pattern = resumePattern;
            text = resumeText;
        } else {
            return false;
        }
    }
}

char* sString::duplicateString(const char* text) {
    return text != nullptr ? newString(text, strlen(text)) : nullptr;
}

char* sString::duplicateString(const char* text, uint64 length) {
    if (text == nullptr || length >= SIZE_MAX)
        return nullptr;
    return newString(text, static_cast<size_t>(length));
}

char* sString::AppendString(const char* first, const char* second) {
    return joinStrings({first, second});
}

char* sString::AppendString(const char* first, const char* second, const char* third) {
    return joinStrings({first, second, third});
}

char* sString::AppendString(const char* first, const char* second, const char* third,
                            const char* fourth) {
    return joinStrings({first, second, third, fourth});
}

char* sString::AppendString(const char* first, const char* second, uint64 length) {
    if (second == nullptr)
        return duplicateString(first);
    size_t secondLength = strnlen(second, static_cast<size_t>(std::min<uint64>(length, SIZE_MAX)));
    size_t firstLength = first != nullptr ? strlen(first) : 0;
    if (secondLength >= SIZE_MAX - firstLength)
        return nullptr;
    char* joined = new (std::nothrow) char[firstLength + secondLength + 1];
    if (joined == nullptr)
        return nullptr;
    if (firstLength > 0)
        memcpy(joined, first, firstLength);
    memcpy(joined + firstLength, second, secondLength);
    joined[firstLength + secondLength] = '\0';
    return joined;
}

char* sString::ToString(bool value) {
    return duplicateString(value ? "true" : "false");
}

char* sString::ToString(uint64 value) {
    char* text = new (std::nothrow) char[hexTextSize];
    if (text != nullptr)
        snprintf(text, hexTextSize, "%llx", static_cast<unsigned long long>(value));
    return text;
}

char* sString::ReadLine(FILE* stream, uint32) {
    if (stream == nullptr)
        return nullptr;
    std::string line;
    char chunk[streamChunkSize];
    size_t used = 0;
    bool complete = false;
    flockfile(stream);
    try {
        while (!complete) {
            int c = getc_unlocked(stream);
            if (c == EOF)
                break;
            chunk[used++] = static_cast<char>(c);
            complete = c == '\n';
            if (used == sizeof chunk || complete) {
                line.append(chunk, used);
                used = 0;
            }
        }
        line.append(chunk, used);
    } catch (const std::bad_alloc&) {
        funlockfile(stream);
        return nullptr;
    }
    funlockfile(stream);
    return line.empty() ? nullptr : newString(line);
}

char* sString::ReadLine(int descriptor, char* carry, uint64 carrySize, uint64* carryLength,
                        uint64) {
    if (carry == nullptr || carryLength == nullptr || carrySize < 2)
        return nullptr;
    try {
        uint64 length = std::min(*carryLength, carrySize);
        std::string line;
        for (;;) {
            // The first line end among the bytes at hand.
            char* lineEnd = nullptr;
            for (uint64 i = 0; i < length && lineEnd == nullptr; i++) {
                if (carry[i] == '\n' || carry[i] == '\r')
                    lineEnd = carry + i;
            }
            if (lineEnd != nullptr) {
                // The line is complete: what follows its end, less a partner of a pair,
                // stays in the carry for the next call.
                line.append(carry, static_cast<size_t>(lineEnd - carry));
                char partner = *lineEnd == '\n' ? '\r' : '\n';
                uint64 next = static_cast<uint64>(lineEnd - carry) + 1;
                if (next == length) {
                    // Only the next byte tells whether this is half of a pair.
                    ssize_t got = readRetrying(descriptor, carry, carrySize - 1);
                    length = got > 0 ? static_cast<uint64>(got) : 0;
                    next = 0;
                }
                if (next < length && carry[next] == partner)
                    next++;
                assert(next <= length && length <= carrySize);
                memmove(carry, carry + next, static_cast<size_t>(length - next));
                *carryLength = length - next;
                return newString(line);
            }
            // No line end yet: everything at hand belongs to the line; read on.
            line.append(carry, static_cast<size_t>(length));
            *carryLength = 0;
            ssize_t got = readRetrying(descriptor, carry, carrySize - 1);
            if (got <= 0)
                return line.empty() ? nullptr : newString(line);
            length = static_cast<uint64>(got);
        }
    } catch (const std::bad_alloc&) {
        *carryLength = 0;
        return nullptr;
    }
}

int64 sString::encodeBase64(const unsigned char* data, char* output, int64 length) {
    if (data == nullptr || output == nullptr || length <= 0)
        return 0;
    char* out = output;
    int64 i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32 group = uint32(data[i]) << 16 | uint32(data[i + 1]) << 8 | data[i + 2];
        *out++ = base64Alphabet[group >> (3 * base64Bits)];
        *out++ = base64Alphabet[(group >> (2 * base64Bits)) & base64Mask];
        *out++ = base64Alphabet[(group >> base64Bits) & base64Mask];
        *out++ = base64Alphabet[group & base64Mask];
    }
    if (i < length) {
        bool pair = i + 1 < length;
        uint32 group = uint32(data[i]) << 16 | (pair ? uint32(data[i + 1]) << 8 : 0);
        *out++ = base64Alphabet[group >> (3 * base64Bits)];
        *out++ = base64Alphabet[(group >> (2 * base64Bits)) & base64Mask];
        *out++ = pair ? base64Alphabet[(group >> base64Bits) & base64Mask] : '=';
        *out++ = '=';
    }
    return out - output;
}

// Each written byte uses 8 of the 6 bits per alphabet character, which bounds the output at
// three quarters of the characters read.
int64 sString::decodeBase64(const char* text, unsigned char* output, int64 length) {
    if (text == nullptr || output == nullptr)
        return 0;
    uint32 waiting = 0; // the low `bits` bits are valid
    int bits = 0;
    int64 written = 0;
    for (int64 i = 0; i < length; i++) {
        uint8 value = base64Table.values[static_cast<unsigned char>(text[i])];
        if (value >= base64Letters) {
            if (value == kBase64White)
                continue;
            if (value == kBase64Bad)
                return -1;
            break; // "=" or the terminating NUL
        }
        if (bits >= bitsPerByte) {
            output[written++] = static_cast<unsigned char>(waiting >> (bits - bitsPerByte));
            bits -= bitsPerByte;
        }
        // What waits is less than a byte, so it and the next letter fit the low bits.
        assert(bits < bitsPerByte);
        bits += 6;
        waiting = ((waiting << 6) | value) & ((1u << bits) - 1);
    }
    if (bits >= bitsPerByte)
        output[written++] = static_cast<unsigned char>(waiting >> (bits - bitsPerByte));
    return written;
}

char* sString::formatString(const char* templateText, char escape, const BList* names,
                            const BList* values, uint32) {
    if (templateText == nullptr)
        return nullptr;
    try {
        std::string result;
        const char* p = templateText;
        while (*p != '\0') {
            if (*p != escape) {
                result.push_back(*p++);
                continue;
            }
            if (p[1] == escape) {
                result.push_back(escape);
                p += 2;
                continue;
            }
            const char* behind = p + 1;
            size_t nameLength = 0;
            const char* value = valueOfName(behind, names, values, &nameLength);
            if (value != nullptr) {
                result += value;
                p = behind + nameLength;
            } else {
                result.push_back(escape);
                p++;
            }
        }
        return newString(result);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

char* sString::convertToUTF8(const char* text, uint32 encoding) {
    return convertText(convert_to_utf8, text, encoding, utf8BytesPerInput);
}

char* sString::convertFromUTF8(const char* text, uint32 encoding) {
    return convertText(convert_from_utf8, text, encoding, legacyBytesPerInput);
}

bool sString::ReadAttribute(BNode* node, const char* name, char** value) {
    if (value == nullptr)
        return false;
    *value = nullptr;
    if (node == nullptr || name == nullptr)
        return false;
    char buffer[attributeBufferSize];
    ssize_t got = node->ReadAttr(name, B_STRING_TYPE, 0, buffer, sizeof buffer - 1);
    if (got <= 0)
        return false;
    buffer[got] = '\0';
    if (buffer[0] == '\0')
        return false;
    *value = duplicateString(buffer);
    return *value != nullptr;
}
