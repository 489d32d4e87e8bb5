// Wildcard patterns: parsing the pattern form, decoding characters as the header defines them,
// the two matchers (bytes where that is exact, characters otherwise) and the SQL function.
#include "QueryPattern.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace storage {

namespace {

// Code points of bytes that begin no well-formed sequence: above every Unicode code point, so
// no span of real characters contains them.
constexpr uint32 kInvalidBase = 0x110000;

bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// The length (1 to 4) of the character at text and its code point.
size_t decode(const unsigned char* text, size_t left, uint32* code) {
    assert(left > 0);
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // The second byte's range and the length for each lead byte, as RFC 3629 gives them.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || left < length || !isContinuation(text[1], low, high)) {
        *code = kInvalidBase + lead;
        return 1;
    }
    for (size_t i = 2; i < length; i++) {
        if (!isContinuation(text[i])) {
            *code = kInvalidBase + lead;
            return 1;
        }
    }
    uint32 value = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; i++)
        value = (value << 6) | (text[i] & 0x3F);
    *code = value;
    return length;
}

size_t decode(const std::string& text, size_t at, uint32* code) {
    return decode(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, code);
}

// A byte of the pattern form with whether a backslash made it literal.
struct PatternByte {
    char byte;
    bool escaped;
};

std::vector<PatternByte> unescape(const std::string& text) {
    std::vector<PatternByte> bytes;
    for (size_t i = 0; i < text.size(); i++) {
        bool escaped = text[i] == '\\' && i + 1 < text.size();
        if (escaped)
            i++;
        bytes.push_back({text[i], escaped});
    }
    return bytes;
}

bool isOperator(const PatternByte& b, char c) {
    return !b.escaped && b.byte == c;
}

// Where the list that opens at bytes[open] closes, or 0 when it does not.
size_t listEnd(const std::vector<PatternByte>& bytes, size_t open) {
    size_t i = open + 1;
    if (i < bytes.size() && isOperator(bytes[i], '^'))
        i++;
    i++; // the first member may be "]"
    while (i < bytes.size() && !isOperator(bytes[i], ']'))
        i++;
    return i < bytes.size() ? i : 0;
}

} // namespace

const char QueryPattern::kFunctionName[] = "matches_pattern";

bool QueryPattern::Element::holds(uint32 character) const {
    bool listed = false;
    for (const auto& [first, last] : members)
        listed = listed || (character >= first && character <= last);
    return listed != negated;
}

QueryPattern::QueryPattern(const std::string& text) {
    const std::vector<PatternByte> bytes = unescape(text);
    // Literal bytes wait in run until a wildcard or the end, so that characters are decoded
    // from whole runs.
    std::string run;
    bool seenWildcard = false;
    for (size_t i = 0; i < bytes.size(); i++) {
        bool star = isOperator(bytes[i], '*');
        size_t close = !star && isOperator(bytes[i], '[') ? listEnd(bytes, i) : 0;
        if (!star && close == 0) {
            run += bytes[i].byte;
            continue;
        }
        addCharacters(run, !seenWildcard);
        run.clear();
        seenWildcard = true;
        if (star) {
            addStar();
            continue;
        }
        // A list: its members' bytes, with the positions of the span marks among them.
        size_t at = i + 1;
        bool negated = isOperator(bytes[at], '^');
        if (negated)
            at++;
        std::string members;
        std::vector<size_t> spans;
        for (size_t j = at; j < close; j++) {
            if (isOperator(bytes[j], '-') && j > at && j + 1 < close)
                spans.push_back(members.size());
            else
                members += bytes[j].byte;
        }
        addList(negated, members, spans);
        i = close;
    }
    addCharacters(run, !seenWildcard);
    if (byteWise)
        makeByteRuns();
}

void QueryPattern::addCharacters(const std::string& run, bool beforeWildcards) {
    for (size_t at = 0; at < run.size();) {
        uint32 code;
        size_t length = decode(run, at, &code);
        Element character;
        character.bytes = run.substr(at, length);
        if (code >= kInvalidBase)
            byteWise = false;
        elements.push_back(std::move(character));
        at += length;
    }
    if (beforeWildcards)
        fixedPrefix += run;
}

void QueryPattern::addStar() {
    // Stars in a row match what one does.
    if (!elements.empty() && elements.back().kind == Element::Star)
        return;
    Element star;
    star.kind = Element::Star;
    elements.push_back(star);
}

void QueryPattern::addList(bool negated, const std::string& members,
                           const std::vector<size_t>& spans) {
    byteWise = false;
    Element list;
    list.kind = Element::Class;
    list.negated = negated;
    // The members as code points, each with whether a span mark stands before it.
    std::vector<uint32> codes;
    std::vector<bool> spanBefore;
    size_t nextSpan = 0;
    for (size_t offset = 0; offset < members.size();) {
        bool span = nextSpan < spans.size() && spans[nextSpan] == offset;
        while (nextSpan < spans.size() && spans[nextSpan] <= offset)
            nextSpan++;
        uint32 code;
        offset += decode(members, offset, &code);
        codes.push_back(code);
        spanBefore.push_back(span);
    }
    // A span joins two characters; stray bytes are single members.
    for (size_t k = 0; k < codes.size(); k++) {
        if (k + 1 < codes.size() && spanBefore[k + 1] && codes[k] < kInvalidBase &&
            codes[k + 1] < kInvalidBase) {
            list.members.push_back({codes[k], codes[k + 1]});
            k++;
        } else {
            list.members.push_back({codes[k], codes[k]});
        }
    }
    elements.push_back(std::move(list));
}

void QueryPattern::makeByteRuns() {
    byteRuns.emplace_back();
    for (const Element& element : elements) {
        assert(element.kind != Element::Class);
        if (element.kind == Element::Star)
            byteRuns.emplace_back();
        else
            byteRuns.back() += element.bytes;
    }
}

bool QueryPattern::prefixEnd(std::string* end) const {
    std::string bound = fixedPrefix;
    while (!bound.empty() && static_cast<unsigned char>(bound.back()) == 0xFF)
        bound.pop_back();
    if (bound.empty())
        return false;
    bound.back() = static_cast<char>(static_cast<unsigned char>(bound.back()) + 1);
    *end = bound;
    return true;
}

bool QueryPattern::matches(const char* value, size_t length) const {
    return byteWise ? matchesBytes(value, length) : matchesCharacters(value, length);
}

// Runs of well-formed characters between stars: the first at the start, the last at the end,
// the others leftmost in order (enough for stars alone). A well-formed run found inside a value
// always starts and ends on a character boundary there.
bool QueryPattern::matchesBytes(const char* value, size_t length) const {
    const std::string& first = byteRuns.front();
    if (first.size() > length || memcmp(value, first.data(), first.size()) != 0)
        return false;
    if (byteRuns.size() == 1)
        return first.size() == length;
    const std::string& last = byteRuns.back();
    if (first.size() + last.size() > length ||
        memcmp(value + length - last.size(), last.data(), last.size()) != 0)
        return false;
    const char* at = value + first.size();
    const char* limit = value + length - last.size();
    for (size_t i = 1; i + 1 < byteRuns.size(); i++) {
        const std::string& middle = byteRuns[i];
        const void* found =
            memmem(at, static_cast<size_t>(limit - at), middle.data(), middle.size());
        if (found == NULL)
            return false;
        at = static_cast<const char*>(found) + middle.size();
    }
    return true;
}

// The usual matching of one-character elements and stars, backtracking only to the last star.
bool QueryPattern::matchesCharacters(const char* value, size_t length) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(value);
    size_t element = 0;
    size_t at = 0;
    size_t starElement = SIZE_MAX;
    size_t starAt = 0;
    while (at < length) {
        uint32 code;
        size_t size = decode(bytes + at, length - at, &code);
        if (element < elements.size() && elements[element].kind == Element::Star) {
            starElement = element++;
            starAt = at;
            continue;
        }
        if (element < elements.size()) {
            const Element& e = elements[element];
            bool fits =
                e.kind == Element::Class
                    ? e.holds(code)
                    : e.bytes.size() == size && memcmp(e.bytes.data(), value + at, size) == 0;
            if (fits) {
                element++;
                at += size;
                continue;
            }
        }
        if (starElement == SIZE_MAX)
            return false;
        // Let the last star take one more character and try again after it.
        uint32 skipped;
        starAt += decode(bytes + starAt, length - starAt, &skipped);
        at = starAt;
        element = starElement + 1;
    }
    while (element < elements.size() && elements[element].kind == Element::Star)
        element++;
    return element == elements.size();
}

namespace {

void matchFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT ||
        sqlite3_value_type(arguments[1]) != SQLITE_TEXT) {
        sqlite3_result_int(context, 0);
        return;
    }
    const char* value = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    size_t size = static_cast<size_t>(sqlite3_value_bytes(arguments[0]));
    // The pattern is compiled once per statement and kept with its argument.
    QueryPattern* pattern = static_cast<QueryPattern*>(sqlite3_get_auxdata(context, 1));
    if (pattern != NULL) {
        sqlite3_result_int(context, pattern->matches(value, size) ? 1 : 0);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    std::unique_ptr<QueryPattern> made(new QueryPattern(
        std::string(text, static_cast<size_t>(sqlite3_value_bytes(arguments[1])))));
    sqlite3_result_int(context, made->matches(value, size) ? 1 : 0);
    // Last: SQLite may delete the pattern before this returns.
    sqlite3_set_auxdata(context, 1, made.release(),
                        [](void* data) { delete static_cast<QueryPattern*>(data); });
}

} // namespace

int QueryPattern::registerFunction(sqlite3* database) {
    return sqlite3_create_function_v2(database, kFunctionName, 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, NULL,
                                      matchFunction, NULL, NULL, NULL);
}

namespace {

int addToConnection(sqlite3* database, char**, const struct sqlite3_api_routines*) {
    return QueryPattern::registerFunction(database);
}

// Before main runs, so every connection of the process has the function.
[[maybe_unused]] const int kAddedToEveryConnection =
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(addToConnection));

} // namespace

} // namespace storage
