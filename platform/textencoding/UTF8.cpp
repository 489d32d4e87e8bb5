// Conversion between the legacy text encodings and UTF-8 over iconv, converting as much as fits
// and substituting what cannot be converted.
#include "UTF8.h"

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <vector>

namespace {

const char* const charsetNames[] = {
    "ISO-8859-1", "ISO-8859-2",  "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",  "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8",  "ISO-8859-9",   "ISO-8859-10",  "MACINTOSH",   "SHIFT_JIS",
    "EUC-JP",     "ISO-2022-JP", "WINDOWS-1252", "UCS-2BE",      "KOI8-R",      "WINDOWS-1251",
    "CP866",      "CP437",       "EUC-KR",       "ISO-8859-13",  "ISO-8859-14", "ISO-8859-15",
    "BIG5",       "GBK",         "UTF-16BE",     "WINDOWS-1250",
};
const uint32 charsetCount = sizeof charsetNames / sizeof charsetNames[0];
static_assert(charsetCount == B_MS_WINDOWS_1250_CONVERSION + 1, "a conversion has no charset");

const iconv_t noDescriptor = iconv_t(-1);

// Opening a descriptor loads conversion modules, so descriptors are kept for reuse in a pool
// shared by all threads; each is used by one call at a time and reset to its initial state
// first. They are never closed: closing the last one of a charset unloads its module, which a
// thread ending with a cache of its own would do over and over.
class DescriptorPool {
public:
    // from and to are the literals above (compared by address).
    iconv_t acquire(const char* from, const char* to) {
        std::lock_guard<std::mutex> lock(fLock);
        for (size_t i = 0; i < fIdle.size(); i++) {
            if (fIdle[i].from == from && fIdle[i].to == to) {
                iconv_t descriptor = fIdle[i].descriptor;
                fIdle[i] = fIdle.back();
                fIdle.pop_back();
                return descriptor;
            }
        }
        return iconv_open(to, from);
    }

    void release(const char* from, const char* to, iconv_t descriptor) {
        std::lock_guard<std::mutex> lock(fLock);
        fIdle.push_back({from, to, descriptor});
    }

private:
    struct Entry {
        const char* from;
        const char* to;
        iconv_t descriptor;
    };
    std::mutex fLock;
    std::vector<Entry> fIdle; // guarded by fLock
};

// Never destroyed, so that threads still converting at exit find it intact.
DescriptorPool& descriptorPool() {
    static DescriptorPool* pool = new DescriptorPool;
    return *pool;
}

// A descriptor held for the length of one call.
class Descriptor {
public:
    Descriptor(const char* from, const char* to)
        : fFrom(from), fTo(to), fDescriptor(descriptorPool().acquire(from, to)) {}
    ~Descriptor() {
        if (fDescriptor != noDescriptor)
            descriptorPool().release(fFrom, fTo, fDescriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool isValid() const { return fDescriptor != noDescriptor; }
    iconv_t get() const { return fDescriptor; }

private:
    const char* fFrom;
    const char* fTo;
    iconv_t fDescriptor;
};

const char* const utf8Name = "UTF-8";
const char* const utf16LittleEndianName = "UTF-16LE";

// What convert_to_utf8 carries in *state from one call of a text to the next; 0 is the start of
// a text, and all there is for the encodings that carry nothing.
// UTF-16: the byte order settled at the start of the text.
constexpr int32 utf16BigEndianState = 1;
constexpr int32 utf16LittleEndianState = 2;
// ISO-2022-JP: the index of the designation in force (0, ASCII, is the initial one). iconv
// passes any other escape through as text.
const char* const jisDesignations[] = {"\x1B(B", "\x1B(J", "\x1B$@", "\x1B$B"};
constexpr size_t jisDesignationLength = 3;
constexpr int32 jisDesignationCount = sizeof jisDesignations / sizeof jisDesignations[0];
constexpr char escape = '\x1B';

constexpr size_t byteOrderMarkLength = 2;

// Bytes below this are ASCII, in UTF-8 and in every target.
constexpr unsigned char firstNonAscii = 0x80;
constexpr unsigned char lastContinuation = 0xBF;

bool isContinuation(unsigned char byte) {
    return byte >= firstNonAscii && byte <= lastContinuation;
}

enum class Utf8Kind { valid, invalid, truncated };

struct Utf8Scan {
    Utf8Kind kind;
    size_t length; // of the character, of the invalid part, or of the truncated tail
};

// Classifies the UTF-8 sequence at text. An invalid sequence covers its longest valid-looking
// start (at least one byte), so "E2 82 41" gives one substitute and then "A".
Utf8Scan scanUtf8(const unsigned char* text, size_t length) {
    unsigned char lead = text[0];
    if (lead < firstNonAscii)
        return {Utf8Kind::valid, 1};
    size_t needed;
    // The allowed range of the second byte.
    unsigned char low = firstNonAscii, high = lastContinuation;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return {Utf8Kind::invalid, 1};
    }
    for (size_t i = 1; i < needed; i++) {
        if (i >= length)
            return {Utf8Kind::truncated, length};
        unsigned char byte = text[i];
        bool fits = i == 1 ? byte >= low && byte <= high : isContinuation(byte);
        if (!fits)
            return {Utf8Kind::invalid, i};
    }
    return {Utf8Kind::valid, needed};
}

struct Progress {
    size_t consumed;
    size_t written;
    bool complete; // the return to the initial shift state fitted as well
};

// Writes the substitute as one character of the target encoding. An ASCII substitute goes
// through iconv, so that a 16-bit target gets a whole code unit and a shifting one returns to
// ASCII first. Any other value becomes one code unit of that value (unitSize bytes, big-endian)
// behind a return to the initial shift state.
bool writeSubstitute(iconv_t descriptor, char substitute, size_t unitSize, char*& out,
                     size_t& outLeft) {
    if (static_cast<unsigned char>(substitute) < firstNonAscii) {
        char character = substitute;
        char* in = &character;
        size_t inLeft = 1;
        if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != size_t(-1))
            return true;
        if (errno == E2BIG)
            return false;
    }
    // What the shift back writes is complete text, so it stays even when the unit then does not
    // fit.
    if (iconv(descriptor, nullptr, nullptr, &out, &outLeft) == size_t(-1) || outLeft < unitSize)
        return false;
    for (size_t high = 1; high < unitSize; high++)
        *out++ = 0;
    *out++ = substitute;
    outLeft -= unitSize;
    return true;
}

// Converts into capacity - reserve bytes; the reserve is only for the final shift back to the
// initial state.
Progress encodeFromUtf8(iconv_t descriptor, const char* source, size_t length, char* dest,
                        size_t capacity, size_t reserve, size_t unitSize, char substitute) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(source);
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    size_t position = 0;
    char* out = dest;
    assert(reserve <= capacity);
    size_t outLeft = capacity - reserve;
    while (position < length) {
        // iconv gets only valid UTF-8, so any EILSEQ means a character the target lacks.
        size_t runEnd = position;
        Utf8Scan scan{Utf8Kind::valid, 0};
        while (runEnd < length) {
            scan = scanUtf8(text + runEnd, length - runEnd);
            if (scan.kind != Utf8Kind::valid)
                break;
            runEnd += scan.length;
        }
        if (runEnd > position) {
            char* in = const_cast<char*>(source + position);
            size_t inLeft = runEnd - position;
            size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
            position = size_t(in - source);
            if (result == size_t(-1)) {
                if (errno != EILSEQ ||
                    !writeSubstitute(descriptor, substitute, unitSize, out, outLeft))
                    break;
                position += scanUtf8(text + position, length - position).length;
                continue;
            }
        }
        if (position >= length || scan.kind == Utf8Kind::truncated)
            break;
        if (!writeSubstitute(descriptor, substitute, unitSize, out, outLeft))
            break;
        position += scan.length;
    }
    outLeft += reserve;
    bool complete = iconv(descriptor, nullptr, nullptr, &out, &outLeft) != size_t(-1);
    return {position, size_t(out - dest), complete};
}

bool validArguments(const char* source, const int32* sourceLength, const char* dest,
                    const int32* destLength) {
    return source != nullptr && sourceLength != nullptr && dest != nullptr &&
           destLength != nullptr && *sourceLength >= 0 && *destLength >= 0;
}

// The code unit of the 16-bit encodings, 1 for the others.
size_t unitSizeOf(uint32 encoding) {
    return encoding == B_UNICODE_CONVERSION || encoding == B_UTF16_CONVERSION ? 2 : 1;
}

// True for a state convert_to_utf8 can have left for a text in this encoding.
bool validDecodingState(uint32 encoding, int32 state) {
    if (encoding == B_UTF16_CONVERSION)
        return state == 0 || state == utf16BigEndianState || state == utf16LittleEndianState;
    if (encoding == B_JIS_CONVERSION)
        return state >= 0 && state < jisDesignationCount;
    return state == 0;
}

// At the start of a UTF-16 text (state 0) a byte order mark is taken from source and sets the
// byte order for the rest of the text; big-endian without one. False when source is too short
// to tell yet (nothing taken, state still 0).
bool settleUtf16ByteOrder(const char*& in, size_t& inLeft, int32& state) {
    if (state != 0)
        return true;
    if (inLeft < byteOrderMarkLength)
        return false;
    unsigned char first = in[0], second = in[1];
    bool bigEndianMark = first == 0xFE && second == 0xFF;
    bool littleEndianMark = first == 0xFF && second == 0xFE;
    state = littleEndianMark ? utf16LittleEndianState : utf16BigEndianState;
    if (bigEndianMark || littleEndianMark) {
        in += byteOrderMarkLength;
        inLeft -= byteOrderMarkLength;
    }
    return true;
}

// Puts a freshly reset ISO-2022-JP descriptor into the designation a previous call ended in.
void restoreJisDesignation(iconv_t descriptor, int32 state) {
    if (state == 0)
        return;
    char* in = const_cast<char*>(jisDesignations[state]);
    size_t inLeft = jisDesignationLength;
    char unused[1];
    char* out = unused;
    size_t outLeft = sizeof unused;
    size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    // A designation is taken whole and writes nothing.
    assert(result != size_t(-1) && inLeft == 0 && outLeft == sizeof unused);
    (void)result;
}

// The designation in force behind the converted bytes [begin, end), given the one in force
// before them. Every designation in the table is taken by iconv wherever it stands, and an ESC
// is never part of a double-byte character, so the last one in the range decides.
int32 jisDesignationAfter(const char* begin, const char* end, int32 state) {
    for (const char* at = begin; end - at >= ptrdiff_t(jisDesignationLength); at++) {
        if (*at != escape)
            continue;
        for (int32 index = 0; index < jisDesignationCount; index++)
            if (memcmp(at, jisDesignations[index], jisDesignationLength) == 0)
                state = index;
    }
    return state;
}

// Decodes what fits, one substitute for each unit iconv rejects. Stops at a full destination
// and leaves a sequence cut short at the end unconsumed.
void decodeToUtf8(iconv_t descriptor, const char*& in, size_t& inLeft, char*& out, size_t& outLeft,
                  size_t unitSize, char substitute) {
    while (inLeft > 0) {
        char* inPointer = const_cast<char*>(in);
        size_t result = iconv(descriptor, &inPointer, &inLeft, &out, &outLeft);
        in = inPointer;
        // E2BIG: dest is full. EINVAL: a truncated sequence at the end stays unconsumed.
        if (result != size_t(-1) || errno != EILSEQ || outLeft == 0)
            break;
        *out++ = substitute;
        outLeft--;
        size_t skipped = unitSize < inLeft ? unitSize : inLeft;
        in += skipped;
        inLeft -= skipped;
    }
}

} // namespace

status_t convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength, char* dest,
                         int32* destLength, int32* state, char substitute) {
    if (!validArguments(source, sourceLength, dest, destLength))
        return B_BAD_VALUE;
    if (sourceEncoding >= charsetCount)
        return B_ERROR;
    int32 carried = state != nullptr ? *state : 0;
    if (!validDecodingState(sourceEncoding, carried))
        return B_BAD_VALUE;

    // Where the text's byte order or shift state stood when the last call stopped.
    const char* in = source;
    size_t inLeft = size_t(*sourceLength);
    const char* charset = charsetNames[sourceEncoding];
    if (sourceEncoding == B_UTF16_CONVERSION) {
        if (!settleUtf16ByteOrder(in, inLeft, carried)) {
            *sourceLength = 0;
            *destLength = 0;
            return B_OK;
        }
        if (carried == utf16LittleEndianState)
            charset = utf16LittleEndianName;
    }
    Descriptor held(charset, utf8Name);
    if (!held.isValid())
        return B_ERROR;
    iconv_t descriptor = held.get();
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    if (sourceEncoding == B_JIS_CONVERSION)
        restoreJisDesignation(descriptor, carried);

    const char* converted = in;
    char* out = dest;
    size_t outLeft = size_t(*destLength);
    decodeToUtf8(descriptor, in, inLeft, out, outLeft, unitSizeOf(sourceEncoding), substitute);

    // What the next call of the same text starts from.
    if (sourceEncoding == B_JIS_CONVERSION)
        carried = jisDesignationAfter(converted, in, carried);
    if (state != nullptr)
        *state = carried;
    *sourceLength = int32(in - source);
    *destLength = int32(out - dest);
    return B_OK;
}

status_t convert_from_utf8(uint32 destEncoding, const char* source, int32* sourceLength, char* dest,
                           int32* destLength, int32* state, char substitute) {
    if (!validArguments(source, sourceLength, dest, destLength))
        return B_BAD_VALUE;
    if (destEncoding >= charsetCount)
        return B_ERROR;
    if (state != nullptr)
        *state = 0;

    Descriptor held(utf8Name, charsetNames[destEncoding]);
    if (!held.isValid())
        return B_ERROR;
    iconv_t descriptor = held.get();
    size_t length = size_t(*sourceLength);
    size_t capacity = size_t(*destLength);
    size_t unitSize = unitSizeOf(destEncoding);
    Progress progress =
        encodeFromUtf8(descriptor, source, length, dest, capacity, 0, unitSize, substitute);
    if (!progress.complete) {
        // The shift back to ASCII did not fit: convert again leaving room for it.
        size_t reserve = capacity < jisDesignationLength ? capacity : jisDesignationLength;
        progress = encodeFromUtf8(descriptor, source, length, dest, capacity, reserve, unitSize,
                                  substitute);
        if (!progress.complete)
            progress = {0, 0, true};
    }
    *sourceLength = int32(progress.consumed);
    *destLength = int32(progress.written);
    return B_OK;
}
