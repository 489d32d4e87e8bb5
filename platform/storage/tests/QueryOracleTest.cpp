// Random predicates against a check of each file's attributes written from the language's
// rules alone: whatever plan a whole-volume query takes (an index scan of a declared attribute,
// the union of scans under "||", the most selective scan under "&&", or every node), it selects
// what the rules select, as does the per-node test and a live query after changes.
#include "QueryTestSupport.h"

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <variant>

#include "fs_index.h"

namespace {

using namespace query_testing;

constexpr int kFiles = 40;
// Each predicate is checked against all files by two routes, while the live test below uses far
// fewer because each of its queries stays open through all the rounds.
constexpr int kPredicates = 300;
constexpr int kLivePredicates = 12;
constexpr int kChangeRounds = 3;

// An attribute value: a string (without its NUL) or a number.
typedef std::variant<std::string, int32, double> Value;
// A name that is not in the map means the file lacks that attribute, which the rules treat
// differently from an empty string.
typedef std::map<std::string, Value> Attributes;

// The mix covers an empty string, strings that contain wildcard characters, bytes that form no
// whole character, and text that reads as a number. A new entry that reads as a number must also
// go into isNumber().
const char* const kStrings[] = {
    "abc",  "ab",    "abd",       "b", "",   "x*y", "[z]", "\xC3\xA9t\xC3\xA9",
    "\xC3", "\xC3x", "e\xCC\x81", "5", "10", "-3",  "zz"};
// No file ever gets "T:none", so a comparison on it is false everywhere and its negation true
// everywhere.
const char* const kNames[] = {"T:s", "T:t", "T:n", "T:none"};

// ---- The rules ----

// A character of a value or pattern: a well-formed UTF-8 sequence, else one byte.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> result;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // Bytes that cannot begin a sequence get length 0: continuation bytes, 0xC0, 0xC1 and
        // everything above 0xF4.
        size_t length = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
        // The length is checked against the end of the text first, so the loop never reads past
        // it.
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; k++) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            // The second byte has a narrower range after four lead bytes: 0xE0 and 0xF0 would
            // otherwise allow overlong forms, 0xED surrogates, and 0xF4 code points above
            // U+10FFFF.
            unsigned char low = 0x80;
            unsigned char high = 0xBF;
            if (k == 1 && lead == 0xE0)
                low = 0xA0;
            if (k == 1 && lead == 0xED)
                high = 0x9F;
            if (k == 1 && lead == 0xF0)
                low = 0x90;
            if (k == 1 && lead == 0xF4)
                high = 0x8F;
            whole = next >= low && next <= high;
        }
        // Only the lead byte is taken as a stray, and the byte after it is examined afresh.
        // "\xC3x" therefore gives two characters, the byte 0xC3 and "x".
        if (!whole)
            length = 1;
        result.push_back(text.substr(i, length));
        i += length;
    }
    return result;
}

// A pattern element: a star, one literal character, or a list of characters.
struct Element {
    // A star uses none of the other fields.
    enum Kind { Star, Literal, List } kind;
    std::string character;         // Literal
    std::set<std::string> members; // List
    bool negated = false;          // List
};

// Tells whether the pattern from p on matches all of the value from v on. It backtracks by
// recursion, which is cheap enough for the short patterns and values used here.
bool matchFrom(const std::vector<Element>& pattern, size_t p, const std::vector<std::string>& value,
               size_t v) {
    // The value must be used up together with the pattern, so "ab*" needs its star to match "abc".
    if (p == pattern.size())
        return v == value.size();
    const Element& e = pattern[p];
    if (e.kind == Element::Star) {
        // The star first takes nothing, then one character more each time, up to the whole rest of
        // the value.
        for (size_t k = v; k <= value.size(); k++) {
            if (matchFrom(pattern, p + 1, value, k))
                return true;
        }
        return false;
    }
    // This comes after the star, which may match an empty rest; a literal or a list, even a
    // negated one, needs a character to take.
    if (v == value.size())
        return false;
    bool fits = e.kind == Element::Literal ? e.character == value[v]
                                           : (e.members.count(value[v]) != 0) != e.negated;
    return fits && matchFrom(pattern, p + 1, value, v + 1);
}

// A comparison as generated: the value's characters with whether each was escaped.
struct Comparison {
    std::string attribute;
    std::string op;
    // The escape flag is kept for each byte because "*" and "[" are wildcards only when they were
    // not escaped.
    std::vector<std::pair<char, bool>> chars;

    std::string text() const {
        std::string value;
        for (const auto& [c, escaped] : chars)
            value += c;
        return value;
    }

    // The pattern when the value has a wildcard: an unescaped "*", or an unescaped "[" that
    // a later unescaped "]" closes (lists here hold single bytes or whole characters only).
    std::optional<std::vector<Element>> pattern() const {
        // With the ordering operators a star is an ordinary character, so the value is compared as
        // it is written.
        if (op != "==" && op != "!=")
            return std::nullopt;
        std::vector<Element> elements;
        bool wildcard = false;
        // Plain bytes are gathered before they are split, so that a sequence of several bytes
        // becomes one literal. A wildcard ends the run, which leaves a lead byte just before a
        // star as a character of its own.
        std::string literal;
        auto flush = [&] {
            for (const std::string& c : characters(literal))
                elements.push_back({Element::Literal, c, {}, false});
            literal.clear();
        };
        for (size_t i = 0; i < chars.size(); i++) {
            const auto& [c, escaped] = chars[i];
            if (!escaped && c == '*') {
                flush();
                elements.push_back({Element::Star, "", {}, false});
                wildcard = true;
                continue;
            }
            // A list's first member (after a "^") may be "]".
            size_t close = 0;
            // Zero can stand for "no closing bracket", since a real one is at least two places
            // after the "[".
            if (!escaped && c == '[') {
                size_t first = i + 1;
                if (first < chars.size() && chars[first].first == '^' && !chars[first].second)
                    first++;
                // The search starts one past the first member. In "[[]z]" the list is therefore
                // just "[", and "z]" follows as literal text.
                for (size_t j = first + 1; j < chars.size() && close == 0; j++) {
                    if (chars[j].first == ']' && !chars[j].second)
                        close = j;
                }
            }
            // A "[" that nothing closes is literal, like any other ordinary character.
            if (close == 0) {
                literal += c;
                continue;
            }
            flush();
            Element list{Element::List, "", {}, false};
            size_t from = i + 1;
            if (chars[from].first == '^' && !chars[from].second) {
                list.negated = true;
                from++;
            }
            std::string bytes;
            // The members are joined before they are split, for the same reason as the literals: a
            // character of several bytes must count as one member.
            for (size_t j = from; j < close; j++)
                bytes += chars[j].first;
            for (const std::string& member : characters(bytes))
                list.members.insert(member);
            elements.push_back(list);
            wildcard = true;
            // The loop's own increment then moves past the closing bracket.
            i = close;
        }
        flush();
        // Without a wildcard the caller compares the whole text instead, which gives the same
        // answer for "==" and "!=".
        if (!wildcard)
            return std::nullopt;
        return elements;
    }

    // A missing attribute fails every operator, "!=" included. For a file without "T:s", a "!="
    // comparison on it is false, while the negation of the "==" comparison is true.
    bool holds(const Attributes& attributes) const {
        auto found = attributes.find(attribute);
        return found != attributes.end() && valueHolds(found->second);
    }

    bool valueHolds(const Value& value) const {
        std::optional<std::vector<Element>> elements = pattern();
        const std::string written = text();
        if (const std::string* s = std::get_if<std::string>(&value)) {
            if (elements) {
                bool matches = matchFrom(*elements, 0, characters(*s), 0);
                return op == "==" ? matches : !matches;
            }
            // std::string compares its bytes as unsigned values, so a string that begins with 0xC3
            // sorts after "zz".
            return compare(s->compare(written));
        }
        // Numbers take part only against a number (written as one of the simple forms here).
        double number =
            std::holds_alternative<int32>(value) ? std::get<int32>(value) : std::get<double>(value);
        // A pattern or a text that is no number fails against a numeric value whatever the
        // operator, even "!=". The test must come before std::stod, which throws on a text such as
        // "abc".
        if (elements || !isNumber(written))
            return false;
        double given = std::stod(written);
        return compare(number < given ? -1 : number > given ? 1 : 0);
    }

    static bool isNumber(const std::string& text) {
        // This must list every number that the generator's tables can produce. One left out would
        // be treated as text and fail against all numeric values.
        static const std::set<std::string> numbers = {"5", "10", "-3", "0", "42", "5.5"};
        return numbers.count(text) != 0;
    }

    // Takes the sign of value minus operand, from the string comparison or from -1, 0 and 1.
    // Whatever is not one of the five operators tested counts as ">=".
    bool compare(int order) const {
        if (op == "==")
            return order == 0;
        if (op == "!=")
            return order != 0;
        if (op == "<")
            return order < 0;
        if (op == "<=")
            return order <= 0;
        if (op == ">")
            return order > 0;
        return order >= 0;
    }
};

// A generated predicate: its text and its meaning.
struct Predicate {
    std::string text;
    // This owns copies of all it needs, so it stays usable after the generator is gone.
    std::function<bool(const Attributes&)> holds;
};

// A seed fixes the whole sequence, so a failing predicate comes back on the next run. Any added,
// removed or reordered pick() changes everything generated after it.
class Generator {
public:
    explicit Generator(unsigned seed) : random(seed) {}

    Predicate predicate(int depth) {
        // Half of the choices end in a comparison, and depth 0 always does, which bounds the
        // recursion. Choice 3 negates, 4 joins with "&&" and 5 with "||".
        int choice = depth <= 0 ? 0 : pick(6);
        if (choice <= 2)
            return comparison();
        if (choice == 3) {
            Predicate inner = predicate(depth - 1);
            auto holds = inner.holds;
            return {"!(" + inner.text + ")", [holds](const Attributes& a) { return !holds(a); }};
        }
        bool isAnd = choice == 4;
        // A group has two to four members, so a predicate of depth 3 holds at most 4 * 4 * 4 = 64
        // comparisons.
        int members = 2 + pick(3);
        std::vector<Predicate> parts;
        std::string text = "(";
        for (int i = 0; i < members; i++) {
            parts.push_back(predicate(depth - 1));
            text += (i > 0 ? (isAnd ? " && " : " || ") : "") + parts.back().text;
        }
        text += ")";
        return {text, [parts, isAnd](const Attributes& a) {
                    for (const Predicate& part : parts) {
                        // The first member that settles the group decides it: a false one under
                        // "&&" gives false, a true one under "||" gives true. If none does, the
                        // result is isAnd itself.
                        if (part.holds(a) != isAnd)
                            return !isAnd;
                    }
                    return isAnd;
                }};
    }

    // The count must be above zero, and the result lies between 0 and count - 1. The plain
    // remainder, unlike a library distribution, gives the same numbers with every standard
    // library.
    int pick(int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); }

    std::string someString() { return kStrings[pick(sizeof(kStrings) / sizeof(kStrings[0]))]; }

private:
    Predicate comparison() {
        static const char* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
        static const char* const patterns[] = {"a*",     "*b*",   "*",     "ab*",    "[ae]*",
                                               "\xC3*",  "*c",    "[^a]*", "*\xA9*", "[\xC3\xA9x]*",
                                               "e\xCC*", "x\\*y", "\\[z]", "[[]z]",  "*5"};
        static const char* const numbers[] = {"5", "10", "-3", "0", "42", "5.5", "abc"};
        Comparison c;
        // The counts given here and on the next line must be kept in step with the sizes of the
        // two tables.
        c.attribute = kNames[pick(4)];
        c.op = ops[pick(6)];
        std::string written;
        // The kind of value is drawn independently of the operator and the attribute, so patterns
        // also meet "<" and numbers also meet string attributes.
        int kind = pick(3);
        if (kind == 0)
            written = patterns[pick(sizeof(patterns) / sizeof(patterns[0]))];
        else if (kind == 1)
            written = numbers[pick(sizeof(numbers) / sizeof(numbers[0]))];
        else
            written = someString();
        // The characters as the quoted value gives them: a backslash escapes the next one.
        std::string quoted = "\"";
        for (size_t i = 0; i < written.size(); i++) {
            // A backslash is dropped from chars and its successor marked as escaped. The pattern
            // x\*y becomes three characters with a literal star, and the backslash is put back
            // only in the quoted text.
            bool escaped = written[i] == '\\' && i + 1 < written.size();
            if (escaped)
                i++;
            c.chars.push_back({written[i], escaped});
            if (escaped || written[i] == '"')
                quoted += '\\';
            quoted += written[i];
        }
        quoted += "\"";
        std::string text = c.attribute + " " + c.op + " " + quoted;
        return {text, [c](const Attributes& a) { return c.holds(a); }};
    }

    std::mt19937 random;
};

// ---- The files ----

class QueryOracleTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
        if (GetParam()) {
            BVolume boot = bootVolume();
            // "T:n" is declared as an int32, although some files will hold a double under that
            // name, so the declared run also covers values of another type than the index.
            ASSERT_EQ(fs_create_index(boot.Device(), "T:s", B_STRING_TYPE, 0), B_OK);
            ASSERT_EQ(fs_create_index(boot.Device(), "T:t", B_STRING_TYPE, 0), B_OK);
            ASSERT_EQ(fs_create_index(boot.Device(), "T:n", B_INT32_TYPE, 0), B_OK);
        }
        // The seed is the same in both runs, so declared and undeclared attributes are tested on
        // identical files.
        Generator values(11);
        for (int i = 0; i < kFiles; i++) {
            Attributes attributes;
            // The three remainders leave gaps on purpose-built positions: file 0 has no "T:s",
            // file 1 no "T:t" and file 2 no number.
            if (i % 6 != 0)
                attributes["T:s"] = values.someString();
            if (i % 4 != 1)
                attributes["T:t"] = values.someString();
            // The integers are -3, 2, 7, 12 or 17; of these only -3 equals a number the generator
            // writes, and the others fall between or beyond them.
            if (i % 3 == 0)
                attributes["T:n"] = static_cast<int32>(values.pick(5) * 5 - 3);
            else if (i % 3 == 1)
                attributes["T:n"] = 5.5;
            // The entry must exist before store() is called, which assigns to it by index.
            state.push_back(attributes);
            // "T:id" appears in no predicate and not in state. It gives the file an attribute that
            // store() never removes.
            ASSERT_TRUE(makeFile(path(i), {number("T:id", B_INT32_TYPE, int32(i))}));
            inodes.push_back(inodeOf(path(i)));
            store(i, attributes);
        }
    }

    std::string path(int i) { return volume.path("mail/f" + std::to_string(i)); }

    void store(int i, const Attributes& attributes) {
        BNode node(path(i).c_str());
        // Brings the file in line with the given attributes, removing what is absent from them. A
        // name that is not in this list would change in the model only.
        for (const char* name : {"T:s", "T:t", "T:n"}) {
            auto found = attributes.find(name);
            if (found == attributes.end()) {
                // The result is ignored because the attribute may not have been there.
                node.RemoveAttr(name);
                continue;
            }
            std::vector<Attribute> written;
            if (const std::string* s = std::get_if<std::string>(&found->second))
                written.push_back(text(name, *s));
            else if (const int32* n = std::get_if<int32>(&found->second))
                written.push_back(number(name, B_INT32_TYPE, *n));
            else
                written.push_back(number(name, B_DOUBLE_TYPE, std::get<double>(found->second)));
            ASSERT_TRUE(writeAttributes(node, written));
        }
        state[static_cast<size_t>(i)] = attributes;
    }

    // Uses the attributes last stored, so it follows the changes of the live test.
    std::set<int64> expected(const Predicate& predicate) {
        std::set<int64> selected;
        for (size_t i = 0; i < state.size(); i++) {
            if (predicate.holds(state[i]))
                selected.insert(inodes[i]);
        }
        return selected;
    }

    std::set<int64> fetch(const std::string& text) {
        BQuery query;
        BVolume boot = bootVolume();
        query.SetVolume(&boot);
        query.SetPredicate(text.c_str());
        EXPECT_EQ(query.Fetch(), B_OK) << text;
        std::set<int64> found;
        entry_ref ref;
        node_ref node;
        // Nodes are taken by number from the whole volume, so a match outside the test's files
        // shows up as an extra inode.
        while (query.GetNextRef(&ref, &node) == B_OK)
            found.insert(static_cast<int64>(node.node));
        return found;
    }

    // The nodes the per-node test selects, each node tested alone.
    std::set<int64> testEachNode(const std::string& text) {
        std::set<int64> selected;
        for (const storage::QueryMatch& match : perNodeMatches(text))
            selected.insert(static_cast<int64>(match.inode));
        return selected;
    }

    // Entry i of state and of inodes belongs to the file "f" followed by i.
    TemporaryVolume volume;
    std::vector<Attributes> state;
    std::vector<int64> inodes;
};

TEST_P(QueryOracleTest, FetchAndThePerNodeTestSelectWhatTheRulesSelect) {
    // The two runs use different seeds and so try different predicates.
    Generator generator(GetParam() ? 1 : 2);
    for (int i = 0; i < kPredicates; i++) {
        Predicate predicate = generator.predicate(3);
        std::set<int64> wanted = expected(predicate);
        EXPECT_EQ(fetch(predicate.text), wanted) << predicate.text;
        EXPECT_EQ(testEachNode(predicate.text), wanted) << predicate.text;
    }
}

TEST_P(QueryOracleTest, LiveQueriesFollowWhatTheRulesSelect) {
    Generator generator(GetParam() ? 3 : 4);
    std::vector<Predicate> predicates;
    std::vector<std::unique_ptr<LiveResults>> live;
    for (int i = 0; i < kLivePredicates; i++) {
        predicates.push_back(generator.predicate(3));
        // The queries start while the files are in their first state, so all the changes below
        // reach them as updates.
        live.emplace_back(new LiveResults(volume.root()));
        ASSERT_EQ(live.back()->start(predicates.back().text), B_OK) << predicates.back().text;
    }
    // The seed is fixed, so both runs make the same changes.
    Generator changes(5);
    for (int round = 0; round < kChangeRounds; round++) {
        // The step of one to three files is drawn after each change, so a round touches only some
        // of the files.
        for (int i = 0; i < kFiles; i += 1 + changes.pick(3)) {
            Attributes attributes = state[static_cast<size_t>(i)];
            // A change may also write the value already there or erase an attribute the file
            // lacks, and the selection must then stay as it was. The last choice can turn a double
            // into an int32.
            int what = changes.pick(4);
            if (what == 0)
                attributes["T:s"] = changes.someString();
            else if (what == 1)
                attributes.erase("T:t");
            else if (what == 2)
                attributes["T:t"] = changes.someString();
            else
                attributes["T:n"] = static_cast<int32>(changes.pick(5) * 5 - 3);
            store(i, attributes);
        }
        // Each query is compared after every round, so a wrong update shows in the round that
        // caused it.
        for (size_t q = 0; q < predicates.size(); q++) {
            std::set<int64> reported;
            ASSERT_TRUE(live[q]->settle(&reported)) << predicates[q].text;
            EXPECT_EQ(reported, expected(predicates[q])) << predicates[q].text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DeclaredOrNot, QueryOracleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix tells whether the failing run had the indices.
                             return info.param ? "Declared" : "Undeclared";
                         });

} // namespace
