// Static helpers on NUL-terminated byte strings: number parsing, tokenizing, wildcard
// matching, joining, line reading, Base64, template substitution and encoding conversion.
#pragma once

#include <cstdio>

#include "SupportDefs.h"

class BList;
class BNode;

// Every string returned is a new char array that the caller frees with delete[]; NULL stands
// for "none" or for a failed allocation. White space is the POSIX set (space, \t, \n, \v, \f,
// \r) and case folding is the POSIX one, whatever the process locale.
class sString {
public:
    sString() = delete;

    // True when the whole text is a number: a leading "0" tries octal, then decimal, then
    // hexadecimal when a "0x" prefix or a hexadecimal letter stopped the decimal parse. Each
    // attempt leaves its value behind, so "12x" is false with 12. Leading white space and a
    // sign are accepted as by strtoul; a value too large saturates. NULL: false, value kept.
    static bool toUint32(const char* text, uint32& value);
    static bool toUint64(const char* text, uint64& value);
    // The value the two-argument form leaves (0 for NULL), whatever its result.
    static uint32 toUint32(const char* text);
    static uint64 toUint64(const char* text);

    // Splits line in place into tokens at white space; a double quote groups a token with its
    // blanks and a backslash takes the next character literally. Returns a new NULL-terminated
    // array of pointers into line (free the array, not the tokens), or NULL when the line holds
    // no token. index is the slot of the first token (the slots before it are NULL); callers
    // pass 0.
    static char** getArguments(char* line, uint16 index);
    // The same, but an unquoted token ends only at a member of separators (white space inside
    // it stays); leading white space and separators are skipped.
    static char** getArguments(char* line, const char* separators, uint16 index);

    // Skips leading delimiters and ends the token with a NUL at the next one; rest (when not
    // NULL) gets the character behind that delimiter, or NULL when the token ends the text.
    // NULL when no token is left or text is NULL (rest untouched for a NULL text).
    static char* splitString(char* text, const char* delimiters, char** rest);

    // True when c occurs in set; the terminating NUL is no member.
    static bool isCharElement(char c, const char* set);

    // Case-insensitive match with "*" as the only wildcard. While the pattern and the text
    // agree literally they advance together, a "*" of the text included.
    static bool matchPattern(const char* pattern, const char* text);

    static char* duplicateString(const char* text);
    // The first length bytes of text (which must hold that many) plus a NUL.
    static char* duplicateString(const char* text, uint64 length);

    // The concatenation of the arguments that are not NULL; NULL when all are NULL.
    static char* AppendString(const char* first, const char* second);
    static char* AppendString(const char* first, const char* second, const char* third);
    static char* AppendString(const char* first, const char* second, const char* third,
                              const char* fourth);
    // first followed by at most length bytes of second (stopping at a NUL in second).
    static char* AppendString(const char* first, const char* second, uint64 length);

    // "true" or "false".
    static char* ToString(bool value);
    // Lower-case hexadecimal without prefix.
    static char* ToString(uint64 value);

    // One line of any length with its "\n", or NULL at the end of the stream; the last line
    // may lack the "\n". A read error ends the data like the end of file. Callers pass 0.
    static char* ReadLine(FILE* stream, uint32 chunkIndex);
    // One line without its line end (CR, LF, CR LF or LF CR) read through the caller's carry
    // buffer of carrySize bytes (at least 2), whose first *carryLength bytes (0 at the start)
    // are the data that followed the previous line. Each read asks for at most carrySize - 1
    // bytes. When a line end is the last byte at hand, one more read decides whether it is the
    // first half of a pair. NULL at the end of the data or after a read error, once the bytes
    // gathered have come back as a last line. Callers pass offset 0.
    static char* ReadLine(int descriptor, char* carry, uint64 carrySize, uint64* carryLength,
                          uint64 offset);

    // Writes 4 characters per 3 bytes ("=" filled), without a NUL; output must hold
    // 4 * ceil(length / 3) characters. Returns the number of characters written.
    static int64 encodeBase64(const unsigned char* data, char* output, int64 length);
    // Decodes at most length characters of text (stopping early at a NUL), skipping white
    // space and ending at "="; writes no NUL. Returns the bytes written, or -1 for a character
    // outside the alphabet. At most 3 bytes per 4 alphabet characters are written, so output
    // must hold length * 3 / 4 bytes (rounded down).
    static int64 decodeBase64(const char* text, unsigned char* output, int64 length);

    // Copies templateText, replacing escape + escape by one escape and escape + name by the
    // value at the same position: names and values are lists of const char*, names searched
    // in order up to the first NULL entry for the first case-insensitive prefix of the text
    // behind the escape. Values are not searched again. Callers pass offset 0.
    static char* formatString(const char* templateText, char escape, const BList* names,
                              const BList* values, uint32 offset);

    // Converts from and to the platform's conversion constant encoding; characters the target
    // cannot hold become 0x1A. NULL for a NULL text or a failing conversion.
    static char* convertToUTF8(const char* text, uint32 encoding);
    static char* convertFromUTF8(const char* text, uint32 encoding);

    // At most 4095 bytes of the named attribute (read as B_STRING_TYPE from offset 0), as a new
    // copy up to the first NUL in *value. False with *value NULL when the attribute is missing,
    // empty or unreadable.
    static bool ReadAttribute(BNode* node, const char* name, char** value);
};
