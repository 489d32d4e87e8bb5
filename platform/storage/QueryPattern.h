// The wildcard patterns of "==" and "!=" query tests, matched by one rule wherever a query is
// evaluated: in the statement over the whole volume and in the one for a single node, both
// through the SQL function matches_pattern(value, pattern) this class registers.
//
// Rule. Pattern and value are read as characters: a character is a well-formed UTF-8 sequence
// (shortest form, no surrogate, at most U+10FFFF), and any other byte is a character of its
// own. "*" matches any run of characters; "[...]" matches one character that is listed, or one
// that is not when the list starts with "^"; in a list, "a-z" spans the code points from a to z
// (a byte that is no UTF-8 lies in no span), and a "]" right after "[" or "[^" is listed. Any
// other character matches itself, so a value's bytes always match a pattern of the same bytes
// and no character is ever cut. A value that is not text (a number, NULL) matches nothing.
//
// The bytes before the first wildcard start every matching value, so a range of those bytes
// may narrow a search without changing what matches (prefix(), prefixEnd()).
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

struct sqlite3;

namespace storage {

class QueryPattern {
public:
    // The pattern in the form the function takes: "*" and "[...]" as above, and a backslash
    // that makes the next byte a literal one, inside a list too (the query parser escapes
    // every literal "*", "[", "\\", and in lists "]", "-" and "^").
    explicit QueryPattern(const std::string& text);

    bool matches(const char* value, size_t length) const;

    // The bytes every match begins with.
    const std::string& prefix() const { return fixedPrefix; }
    // The least byte string above every string that begins with prefix(); false when there
    // is none (an empty prefix, or one of 0xFF bytes only).
    bool prefixEnd(std::string* end) const;

    // Adds matches_pattern(value, pattern) to the connection: 1 when value is text that
    // matches, else 0. An SQLite result code. Every connection the process opens gets it by
    // itself (an SQLite auto extension installed when the library is loaded).
    static int registerFunction(sqlite3* database);
    static const char kFunctionName[];

private:
    struct Element {
        enum Kind { Star, Character, Class };
        Kind kind = Character;
        std::string bytes; // Character: its bytes
        bool negated = false;
        // Class: single characters (first == last) and spans, as code points; a byte that is
        // no UTF-8 is kInvalidBase + its value.
        std::vector<std::pair<uint32, uint32>> members;
        bool holds(uint32 character) const;
    };

    // The constructor's steps: literal characters (the prefix when no wildcard came yet), a
    // star, a list (its members' bytes and where span marks stood among them), and the runs
    // the byte matcher compares.
    void addCharacters(const std::string& run, bool beforeWildcards);
    void addStar();
    void addList(bool negated, const std::string& members, const std::vector<size_t>& spans);
    void makeByteRuns();

    bool matchesBytes(const char* value, size_t length) const;
    bool matchesCharacters(const char* value, size_t length) const;

    std::vector<Element> elements;
    std::string fixedPrefix;
    // Stars and characters only, every character well-formed: matching bytes is then the same
    // as matching characters, and faster.
    bool byteWise = true;
    std::vector<std::string> byteRuns; // when byteWise: the characters between the stars
};

} // namespace storage
