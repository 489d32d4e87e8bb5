// Attribute query predicates: a recursive-descent parser that gives the tree in flat form, the
// SQL of the tree for a single node, and the plan of a whole-volume query (index scans chosen by
// probing the store) around the same conditions.
#include "QueryPredicate.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sqlite3.h>
#include <utility>

#include "QueryPattern.h"

namespace storage {

namespace {

// Larger predicates are refused (see the header).
constexpr int kMaximumNesting = 100;
constexpr int kMaximumOperators = 256;
constexpr int kMaximumComparisons = 256;
// Groups nested deeper than this are written as named subqueries of their own, so that no
// statement nests deeper than SQLite's parser stack allows (about 25 levels of "x OR (" in the
// worst case, with the deepest comparisons inside).
constexpr int kInlineGroupDepth = 6;
// Probing the index scans that could drive an "&&": each is counted up to a limit that starts
// here and grows by the factor until one of them stays below it (the smallest then drives), or
// until the last limit (then the first drives).
constexpr int64 kFirstProbeLimit = 1024;
constexpr int64 kProbeGrowth = 4;
constexpr int64 kLastProbeLimit = 1 << 20;
// Attribute tests joined into a whole-volume statement at most (SQLite allows 64 tables in a
// join); further ones are tested per row.
constexpr int kMostJoins = 16;

typedef QueryPredicate::Operator Operator;
typedef QueryPredicate::Subject Subject;
typedef QueryPredicate::Value Value;

const char kNodeColumns[] = "SELECT n.id, n.device, n.inode, n.directory, n.name, n.onVolume,"
                            " n.created";
const char kSelectNodes[] = "SELECT n.id, n.device, n.inode, n.directory, n.name, n.onVolume,"
                            " n.created FROM nodes n WHERE ";
// Only nodes inside the root that have attributes are results, also of "!" tests.
const char kOnVolume[] = "n.onVolume = 1 AND ";
const char kHasAttributes[] = "EXISTS (SELECT 1 FROM attributes e WHERE e.node = n.id) AND ";

} // namespace

enum class QueryPredicate::Operator : uint8 {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual
};
enum class QueryPredicate::Subject : uint8 { Attribute, Name, Size, Modified };

struct QueryPredicate::Value {
    std::string text;    // the characters as written, escapes resolved
    std::string pattern; // the QueryPattern form when the value holds wildcards
    bool wildcard = false;
    enum { None, Integer, Real } number = None;
    int64 integer = 0;
    double real = 0;
};

// The flat form: "&&" and "||" groups of two or more members, none of them a group of the same
// kind, and "!" only on comparisons (pushed inward through groups, a double one cancelled).
struct QueryPredicate::Term {
    enum Kind { And, Or, Compare };
    Kind kind = Compare;
    std::vector<std::unique_ptr<Term>> members; // And, Or
    // Compare:
    bool negated = false;
    Subject subject = Subject::Attribute;
    std::string attribute;
    Operator op = Operator::Equal;
    Value value;
    int32 statTest = -1;
};

struct QueryPredicate::Parameter {
    enum Kind { Text, Integer, Real, Node, Stat };
    Kind kind = Text;
    std::string text;
    int64 integer = 0;
    double real = 0;
    int32 statTest = -1;
    bool negated = false; // Stat: bind whether the test fails
};

struct QueryPredicate::StatTest {
    Subject subject = Subject::Size;
    Operator op = Operator::Equal;
    Value value;

    bool holds(const struct stat& st) const {
        if (value.number == Value::None || value.wildcard)
            return false;
        int64 actual = subject == Subject::Size ? static_cast<int64>(st.st_size)
                                                : static_cast<int64>(st.st_mtime);
        int comparison;
        if (value.number == Value::Integer) {
            comparison = actual < value.integer ? -1 : actual > value.integer ? 1 : 0;
        } else {
            double left = static_cast<double>(actual);
            comparison = left < value.real ? -1 : left > value.real ? 1 : 0;
        }
        switch (op) {
        case Operator::Equal:
            return comparison == 0;
        case Operator::NotEqual:
            return comparison != 0;
        case Operator::Less:
            return comparison < 0;
        case Operator::LessOrEqual:
            return comparison <= 0;
        case Operator::Greater:
            return comparison > 0;
        case Operator::GreaterOrEqual:
            return comparison >= 0;
        }
        return false;
    }
};

namespace {

typedef QueryPredicate::Term Term;
typedef QueryPredicate::Parameter Parameter;

// ---- Values ----

// A value character and whether a backslash made it literal.
struct ValueChar {
    char c;
    bool escaped;
};

bool parseNumber(const std::string& text, Value* value) {
    const char* start = text.c_str();
    size_t i = (start[0] == '+' || start[0] == '-') ? 1 : 0;
    if (!(isdigit(static_cast<unsigned char>(start[i])) ||
          (start[i] == '.' && isdigit(static_cast<unsigned char>(start[i + 1])))))
        return false;
    char* end = NULL;
    errno = 0;
    if (start[i] == '0' && (start[i + 1] == 'x' || start[i + 1] == 'X')) {
        long long parsed = strtoll(start, &end, 16);
        if (errno != 0 || *end != '\0' || end == start + i + 2)
            return false;
        value->number = Value::Integer;
        value->integer = parsed;
        return true;
    }
    bool digitsOnly = true;
    for (const char* p = start + i; *p != '\0'; p++)
        digitsOnly = digitsOnly && isdigit(static_cast<unsigned char>(*p));
    if (digitsOnly) {
        if (start[0] == '-') {
            long long parsed = strtoll(start, &end, 10);
            if (errno == 0) {
                value->number = Value::Integer;
                value->integer = parsed;
                return true;
            }
        } else {
            unsigned long long parsed = strtoull(start, &end, 10);
            if (errno == 0 && parsed <= static_cast<unsigned long long>(INT64_MAX)) {
                value->number = Value::Integer;
                value->integer = static_cast<int64>(parsed);
                return true;
            }
            // Larger unsigned values are stored as REAL too (see the schema).
        }
        errno = 0;
    }
    double parsed = strtod(start, &end);
    if (*end != '\0' || !std::isfinite(parsed))
        return false;
    value->number = Value::Real;
    value->real = parsed;
    return true;
}

// Where the list that an unescaped "[" at chars[open] begins closes (its first member, after
// an optional "^", may be "]"), or 0 when nothing closes it and the "[" is a plain character.
size_t listClose(const std::vector<ValueChar>& chars, size_t open) {
    size_t i = open + 1;
    if (i < chars.size() && chars[i].c == '^' && !chars[i].escaped)
        i++;
    for (i++; i < chars.size(); i++) {
        if (chars[i].c == ']' && !chars[i].escaped)
            return i;
    }
    return 0;
}

void addEscaped(std::string* pattern, char c) {
    if (strchr("*[]\\-^", c) != NULL)
        *pattern += '\\';
    *pattern += c;
}

// Fills the value from its characters: the literal text, the number it spells if any, and for
// equality tests the pattern (see QueryPattern.h) when it holds wildcards. Escaped characters
// stay literal in the pattern, also inside a list.
void makeValue(const std::vector<ValueChar>& chars, Operator op, Value* value) {
    for (const ValueChar& c : chars)
        value->text += c.c;
    parseNumber(value->text, value);
    if (op != Operator::Equal && op != Operator::NotEqual)
        return;
    std::string pattern;
    bool wildcard = false;
    for (size_t i = 0; i < chars.size(); i++) {
        const ValueChar& c = chars[i];
        if (!c.escaped && c.c == '*') {
            pattern += '*';
            wildcard = true;
            continue;
        }
        size_t close = !c.escaped && c.c == '[' ? listClose(chars, i) : 0;
        if (close == 0) {
            addEscaped(&pattern, c.c);
            continue;
        }
        pattern += '[';
        for (size_t j = i + 1; j < close; j++) {
            bool operatorChar = !chars[j].escaped && ((chars[j].c == '^' && j == i + 1) ||
                                                      (chars[j].c == '-' && j > i + 1));
            if (operatorChar)
                pattern += chars[j].c;
            else
                addEscaped(&pattern, chars[j].c);
        }
        pattern += ']';
        wildcard = true;
        i = close;
    }
    if (wildcard) {
        value->wildcard = true;
        value->pattern = pattern;
    }
}

// ---- The parser ----

// Makes the term its negation in flat form.
void negate(Term* term) {
    if (term->kind == Term::Compare) {
        term->negated = !term->negated;
        return;
    }
    term->kind = term->kind == Term::And ? Term::Or : Term::And;
    for (std::unique_ptr<Term>& member : term->members)
        negate(member.get());
}

// The group of kind made of both terms, their members taken in when they are of that kind.
std::unique_ptr<Term> combine(Term::Kind kind, std::unique_ptr<Term> left,
                              std::unique_ptr<Term> right) {
    std::unique_ptr<Term> group;
    if (left->kind == kind) {
        group = std::move(left);
    } else {
        group.reset(new Term);
        group->kind = kind;
        group->members.push_back(std::move(left));
    }
    if (right->kind == kind) {
        for (std::unique_ptr<Term>& member : right->members)
            group->members.push_back(std::move(member));
    } else {
        group->members.push_back(std::move(right));
    }
    assert(group->members.size() >= 2);
    return group;
}

class Parser {
public:
    explicit Parser(const char* source)
        : text(source), position(0), nesting(0), operators(0), comparisons(0) {}

    std::unique_ptr<Term> parse() {
        std::unique_ptr<Term> term = parseOr();
        skipBlanks();
        if (term == nullptr || text[position] != '\0')
            return nullptr;
        return term;
    }

private:
    void skipBlanks() {
        while (text[position] != '\0' && isspace(static_cast<unsigned char>(text[position])))
            position++;
    }
    bool at(const char* token) const { return strncmp(text + position, token, strlen(token)) == 0; }

    // A chain of operands joined by the token, as one group of kind.
    template <typename Operand>
    std::unique_ptr<Term> parseChain(const char* token, Term::Kind kind, Operand operand) {
        std::unique_ptr<Term> left = operand();
        while (left != nullptr) {
            skipBlanks();
            if (!at(token))
                break;
            position += 2;
            if (++operators > kMaximumOperators)
                return nullptr;
            std::unique_ptr<Term> right = operand();
            if (right == nullptr)
                return nullptr;
            left = combine(kind, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<Term> parseOr() {
        return parseChain("||", Term::Or, [this] { return parseAnd(); });
    }

    std::unique_ptr<Term> parseAnd() {
        return parseChain("&&", Term::And, [this] { return parseUnary(); });
    }

    // Any number of "!" before an operand: an even number cancels.
    std::unique_ptr<Term> parseUnary() {
        bool negated = false;
        skipBlanks();
        while (text[position] == '!' && text[position + 1] != '=') {
            position++;
            if (++operators > kMaximumOperators)
                return nullptr;
            negated = !negated;
            skipBlanks();
        }
        std::unique_ptr<Term> operand = parseOperand();
        if (operand != nullptr && negated)
            negate(operand.get());
        return operand;
    }

    std::unique_ptr<Term> parseOperand() {
        if (text[position] != '(')
            return parseComparison();
        position++;
        if (++nesting > kMaximumNesting)
            return nullptr;
        std::unique_ptr<Term> inner = parseOr();
        nesting--;
        skipBlanks();
        if (inner == nullptr || text[position] != ')')
            return nullptr;
        position++;
        return inner;
    }

    bool endsName() const {
        char c = text[position];
        return c == '\0' || isspace(static_cast<unsigned char>(c)) || strchr("=!<>()\"", c) ||
               at("&&") || at("||");
    }

    bool parseOperator(Operator* op) {
        // Longer tokens first, so "==" is not read as "=" and a value starting with "=".
        static const struct {
            const char* token;
            Operator op;
        } kOperators[] = {{"==", Operator::Equal},       {"!=", Operator::NotEqual},
                          {"<=", Operator::LessOrEqual}, {">=", Operator::GreaterOrEqual},
                          {"=", Operator::Equal},        {"<", Operator::Less},
                          {">", Operator::Greater}};
        for (const auto& entry : kOperators) {
            if (at(entry.token)) {
                *op = entry.op;
                position += strlen(entry.token);
                return true;
            }
        }
        return false;
    }

    // A quoted value to its closing quote, or an unquoted one to the end of its group, "&&",
    // "||" or the end (trimmed); false when it is malformed.
    bool parseValue(std::vector<ValueChar>* chars) {
        if (text[position] == '"') {
            position++;
            while (text[position] != '"') {
                if (text[position] == '\0')
                    return false;
                bool escaped = text[position] == '\\';
                if (escaped && text[++position] == '\0')
                    return false;
                chars->push_back({text[position], escaped});
                position++;
            }
            position++;
            return true;
        }
        int open = 0;
        while (text[position] != '\0' && !at("&&") && !at("||")) {
            char c = text[position];
            if (c == ')' && open-- == 0)
                break;
            if (c == '(')
                open++;
            chars->push_back({c, false});
            position++;
        }
        if (open > 0)
            return false;
        while (!chars->empty() && isspace(static_cast<unsigned char>(chars->back().c)))
            chars->pop_back();
        return true;
    }

    std::unique_ptr<Term> parseComparison() {
        if (++comparisons > kMaximumComparisons)
            return nullptr;
        std::unique_ptr<Term> term(new Term);
        size_t start = position;
        while (!endsName())
            position++;
        if (position == start)
            return nullptr;
        term->attribute.assign(text + start, position - start);
        skipBlanks();
        if (!parseOperator(&term->op))
            return nullptr;
        skipBlanks();
        std::vector<ValueChar> chars;
        if (!parseValue(&chars))
            return nullptr;
        makeValue(chars, term->op, &term->value);
        if (term->attribute == "name")
            term->subject = Subject::Name;
        else if (term->attribute == "size")
            term->subject = Subject::Size;
        else if (term->attribute == "last_modified")
            term->subject = Subject::Modified;
        return term;
    }

    const char* text;
    size_t position;
    int nesting; // open parentheses
    int operators;
    int comparisons;
};

// ---- SQL ----

// A piece of SQL and the values of its parameters, in order.
struct Sql {
    std::string text;
    std::vector<Parameter> parameters;

    void append(const Sql& other) {
        text += other.text;
        parameters.insert(parameters.end(), other.parameters.begin(), other.parameters.end());
    }
    void addText(const std::string& value) {
        text += "?";
        Parameter parameter;
        parameter.kind = Parameter::Text;
        parameter.text = value;
        parameters.push_back(parameter);
    }
    void addInteger(int64 value) {
        text += "?";
        Parameter parameter;
        parameter.kind = Parameter::Integer;
        parameter.integer = value;
        parameters.push_back(parameter);
    }
    void addNumber(const Value& value) {
        text += "?";
        Parameter parameter;
        if (value.number == Value::Integer) {
            parameter.kind = Parameter::Integer;
            parameter.integer = value.integer;
        } else {
            parameter.kind = Parameter::Real;
            parameter.real = value.real;
        }
        parameters.push_back(parameter);
    }
    void addNode() {
        text += "?";
        Parameter parameter;
        parameter.kind = Parameter::Node;
        parameters.push_back(parameter);
    }
};

const char* sqlOperator(Operator op) {
    switch (op) {
    case Operator::Equal:
        return "=";
    case Operator::NotEqual:
        return "<>";
    case Operator::Less:
        return "<";
    case Operator::LessOrEqual:
        return "<=";
    case Operator::Greater:
        return ">";
    case Operator::GreaterOrEqual:
        return ">=";
    }
    return "=";
}

bool isOrdering(Operator op) {
    return op == Operator::Less || op == Operator::LessOrEqual || op == Operator::Greater ||
           op == Operator::GreaterOrEqual;
}

bool isLowerBound(Operator op) {
    return op == Operator::Greater || op == Operator::GreaterOrEqual;
}

std::string quoted(const std::string& name) {
    char* literal = sqlite3_mprintf("%Q", name.c_str());
    std::string text = literal != NULL ? literal : "NULL";
    sqlite3_free(literal);
    return text;
}

void addMatch(Sql* sql, const std::string& column, const Value& value) {
    sql->text += std::string(QueryPattern::kFunctionName) + "(" + column + ", ";
    sql->addText(value.pattern);
    sql->text += ")";
}

// An ordering test of a comparable column as index ranges: numbers and strings apart, as
// SQLite orders every number before every string. Each range is exact by itself: a numeric
// one below any string (NULL is below every bound), a string one above every number.
std::vector<Sql> orderingRanges(const Value& value, Operator op, const std::string& c) {
    std::vector<Sql> ranges;
    std::string comparison = c + " " + sqlOperator(op) + " ";
    if (value.number != Value::None) {
        Sql numbers;
        numbers.text = comparison;
        numbers.addNumber(value);
        if (isLowerBound(op))
            numbers.text += " AND " + c + " < ''";
        ranges.push_back(numbers);
    }
    Sql strings;
    strings.text = comparison;
    strings.addText(value.text);
    if (!isLowerBound(op))
        strings.text += " AND " + c + " >= ''";
    ranges.push_back(strings);
    return ranges;
}

// Two ordering tests of one column, one from below and one from above, as ranges.
std::vector<Sql> pairRanges(const Term& lower, const Term& upper, const std::string& c) {
    std::vector<Sql> ranges;
    if (lower.value.number != Value::None && upper.value.number != Value::None) {
        Sql numbers;
        numbers.text = c + " " + sqlOperator(lower.op) + " ";
        numbers.addNumber(lower.value);
        numbers.text += " AND " + c + " " + sqlOperator(upper.op) + " ";
        numbers.addNumber(upper.value);
        ranges.push_back(numbers);
    }
    // A value that is no number only compares with strings, so only strings remain.
    Sql strings;
    strings.text = c + " " + sqlOperator(lower.op) + " ";
    strings.addText(lower.value.text);
    strings.text += " AND " + c + " " + sqlOperator(upper.op) + " ";
    strings.addText(upper.value.text);
    ranges.push_back(strings);
    return ranges;
}

// The condition on a column for one comparison (not negated). A text column (the entry's name)
// holds text only; a comparable column holds TEXT, INTEGER, REAL or NULL. With seek, a pattern
// with a fixed start is also bounded by the range of that start, which an index can walk.
Sql condition(const Term& term, const std::string& c, bool textOnly, bool seek = false) {
    const Value& value = term.value;
    Sql sql;
    if (isOrdering(term.op)) {
        if (textOnly) {
            sql.text = c + " " + sqlOperator(term.op) + " ";
            sql.addText(value.text);
            return sql;
        }
        std::vector<Sql> ranges = orderingRanges(value, term.op, c);
        if (ranges.size() == 1)
            return ranges[0];
        sql.text = "((";
        sql.append(ranges[0]);
        sql.text += ") OR (";
        sql.append(ranges[1]);
        sql.text += "))";
        return sql;
    }
    Sql equal;
    if (value.wildcard) {
        QueryPattern pattern(value.pattern);
        std::string end;
        if (seek && !pattern.prefix().empty()) {
            equal.text = c + " >= ";
            equal.addText(pattern.prefix());
            if (pattern.prefixEnd(&end)) {
                equal.text += " AND " + c + " < ";
                equal.addText(end);
            }
            equal.text += " AND ";
        }
        addMatch(&equal, c, value);
    } else if (!textOnly && value.number != Value::None) {
        equal.text = c + " IN (";
        equal.addText(value.text);
        equal.text += ", ";
        equal.addNumber(value);
        equal.text += ")";
    } else {
        equal.text = c + " = ";
        equal.addText(value.text);
    }
    if (term.op == Operator::Equal)
        return equal;
    // "!=": the attribute is there with another value; a value that is no number (or a
    // pattern) is unequal to strings only.
    if (textOnly || (value.number != Value::None && !value.wildcard))
        sql.text = "(" + c + " IS NOT NULL AND NOT ";
    else
        sql.text = "(typeof(" + c + ") = 'text' AND NOT ";
    equal.text = "(" + equal.text + "))";
    sql.append(equal);
    return sql;
}

enum class Form { Volume, Node };

// Writes the condition of a term on row n of nodes. Groups below kInlineGroupDepth become
// named subqueries ("g1", ...), written first; in the volume form, the terms the plan's index
// scan guarantees are written as true, and "size" and "last_modified" tests as "might match".
class ConditionWriter {
public:
    // node names the node's key in the statement ("n.id", or the column a scan gives).
    ConditionWriter(Form statementForm, const std::set<const Term*>& guaranteed,
                    const std::string& node = "n.id")
        : form(statementForm), implied(guaranteed), nodeKey(node) {}

    void write(const Term& term, int depth, Sql* sql) {
        if (term.kind == Term::Compare) {
            comparison(term, sql);
            return;
        }
        assert(term.members.size() >= 2);
        if (implied.count(&term) != 0) {
            sql->text += "1";
            return;
        }
        if (depth >= kInlineGroupDepth) {
            sql->text += nodeKey + " IN " + hoist(term);
            return;
        }
        sql->text += "(";
        for (size_t i = 0; i < term.members.size(); i++) {
            // The flat form: no member is a group of its group's kind.
            assert(term.members[i]->kind != term.kind);
            if (i > 0)
                sql->text += term.kind == Term::And ? " AND " : " OR ";
            write(*term.members[i], depth + 1, sql);
        }
        sql->text += ")";
    }

    // "WITH g1(id) AS (...), ... " for the groups written as subqueries, or nothing.
    Sql withClause() const {
        Sql sql;
        for (size_t i = 0; i < groups.size(); i++) {
            sql.text += i == 0 ? "WITH " : ", ";
            sql.append(groups[i]);
        }
        if (!groups.empty())
            sql.text += " ";
        return sql;
    }

private:
    std::string hoist(const Term& term) {
        Sql body;
        body.text = "SELECT n.id FROM nodes n WHERE ";
        if (form == Form::Node) {
            body.text += "n.id = ";
            body.addNode();
            body.text += " AND ";
        }
        std::string outer = nodeKey;
        nodeKey = "n.id";
        write(term, 0, &body);
        nodeKey = outer;
        // Named after the groups inside it, which it reads.
        std::string name = "g" + std::to_string(groups.size() + 1);
        Sql group;
        group.text = name + "(id) AS (";
        group.append(body);
        group.text += ")";
        groups.push_back(group);
        return name;
    }

    void comparison(const Term& term, Sql* sql) {
        if (implied.count(&term) != 0) {
            sql->text += "1";
            return;
        }
        switch (term.subject) {
        case Subject::Attribute:
            sql->text += term.negated ? "NOT EXISTS" : "EXISTS";
            sql->text +=
                " (SELECT 1 FROM attributes a WHERE a.node = " + nodeKey + " AND a.name = ";
            sql->addText(term.attribute);
            sql->text += " AND ";
            sql->append(condition(term, "a.comparable", false));
            sql->text += ")";
            return;
        case Subject::Name:
            sql->text += term.negated ? "NOT (" : "(";
            sql->append(condition(term, "n.name", true));
            sql->text += ")";
            return;
        case Subject::Size:
        case Subject::Modified:
            if (form == Form::Volume) {
                sql->text += "1";
                return;
            }
            Parameter parameter;
            parameter.kind = Parameter::Stat;
            parameter.statTest = term.statTest;
            parameter.negated = term.negated;
            sql->text += "? <> 0";
            sql->parameters.push_back(parameter);
            return;
        }
    }

    const Form form;
    const std::set<const Term*>& implied;
    std::string nodeKey;     // "n.id" inside the subqueries, which read nodes themselves
    std::vector<Sql> groups; // the WITH clause's entries, inner ones first
};

void numberStatTests(Term* term, std::vector<QueryPredicate::StatTest>* tests) {
    if (term->kind != Term::Compare) {
        for (std::unique_ptr<Term>& member : term->members)
            numberStatTests(member.get(), tests);
        return;
    }
    if (term->subject != Subject::Size && term->subject != Subject::Modified)
        return;
    QueryPredicate::StatTest test;
    test.subject = term->subject;
    test.op = term->op;
    test.value = term->value;
    term->statTest = static_cast<int32>(tests->size());
    tests->push_back(test);
}

void recordFromRow(sqlite3_stmt* statement, NodeRecord* record) {
    record->key = sqlite3_column_int64(statement, 0);
    record->device = static_cast<dev_t>(static_cast<uint32>(sqlite3_column_int64(statement, 1)));
    record->inode = static_cast<ino_t>(sqlite3_column_int64(statement, 2));
    record->directory = static_cast<ino_t>(sqlite3_column_int64(statement, 3));
    const unsigned char* name = sqlite3_column_text(statement, 4);
    record->name = name != NULL ? reinterpret_cast<const char*>(name) : "";
    record->onVolume = sqlite3_column_int64(statement, 5) != 0;
    record->created = static_cast<time_t>(sqlite3_column_int64(statement, 6));
}

void matchFromRecord(const NodeRecord& record, QueryMatch* match) {
    match->key = record.key;
    match->device = record.device;
    match->directory = record.directory;
    match->inode = record.inode;
    match->name = record.name;
}

// In a whole-volume statement driven by a scan "d" of the "&&" group: joins for the members
// that are tests of attributes every match has (a node has one row per name), which then
// count as implied.
void joinRequiredAttributes(const Term& group, std::set<const Term*>* implied, Sql* sql) {
    int joined = 0;
    for (const std::unique_ptr<Term>& member : group.members) {
        const Term& term = *member;
        if (term.kind != Term::Compare || term.subject != Subject::Attribute || term.negated ||
            implied->count(&term) != 0 || joined == kMostJoins)
            continue;
        std::string alias = "j" + std::to_string(++joined);
        sql->text += " CROSS JOIN attributes " + alias + " ON " + alias + ".node = d.node AND " +
                     alias + ".name = " + quoted(term.attribute) + " AND ";
        sql->append(condition(term, alias + ".comparable", false));
        implied->insert(&term);
    }
}

} // namespace

// ---- The plan of a whole-volume query ----

// Index scans over the attributes of declared names that give every node the predicate can
// select (and maybe more): for a comparison its own scan, for "||" the union of its members'
// scans, for "&&" the scan of the member that gives the fewest rows. A statement then tests the
// full condition on each node found, except for the terms the scan guarantees.
class QueryPredicate::Plan {
public:
    Plan(AttributeStore* attributeStore, sqlite3* connection)
        : store(attributeStore), database(connection) {}

    status_t InitCheck() {
        std::vector<std::string> names;
        status_t status = store->indexNames(&names);
        declared.insert(names.begin(), names.end());
        return status;
    }

    // An index scan in two forms: the nodes it gives (each once), and a row per node found
    // (maybe more) for counting them cheaply.
    struct Scan {
        Sql nodes;
        Sql rows;
        bool seeks = false; // walks part of an index rather than all of it
    };

    // The scan for term at depth (0 for the root), if it has one (*found); groups as deep as
    // the condition writer's subqueries have none, so no statement nests too deep. *exact: the
    // terms whose nodes the scan selects exactly, so they need no test again.
    status_t scan(const Term& term, int depth, bool* found, Scan* result,
                  std::vector<const Term*>* exact) {
        *found = false;
        switch (term.kind) {
        case Term::Compare:
            *found = comparisonScan(term, nullptr, result);
            if (*found)
                exact->push_back(&term);
            return B_OK;
        case Term::Or:
            return depth < kInlineGroupDepth ? unionScan(term, depth, found, result, exact) : B_OK;
        case Term::And:
            return depth < kInlineGroupDepth ? drivingScan(term, depth, found, result, exact)
                                             : B_OK;
        }
        return B_OK;
    }

private:
    struct Candidate {
        Scan scan;
        std::vector<const Term*> exact;
    };

    // A comparison's scan (with bound, a second ordering test of the attribute that closes the
    // range). Only a test that needs the attribute, on a declared name.
    bool comparisonScan(const Term& term, const Term* bound, Scan* result) {
        if (term.subject != Subject::Attribute || term.negated ||
            declared.count(term.attribute) == 0)
            return false;
        std::vector<Sql> ranges;
        if (bound != nullptr) {
            const Term& lower = isLowerBound(term.op) ? term : *bound;
            const Term& upper = isLowerBound(term.op) ? *bound : term;
            ranges = pairRanges(lower, upper, "comparable");
        } else if (isOrdering(term.op)) {
            ranges = orderingRanges(term.value, term.op, "comparable");
        } else {
            ranges.push_back(condition(term, "comparable", false, true));
        }
        // A pattern without a fixed start and "!=" read the whole index of the name.
        result->seeks = term.op != Operator::NotEqual &&
                        !(term.value.wildcard && QueryPattern(term.value.pattern).prefix().empty());
        // The ranges are apart, so no node comes twice.
        const std::string from =
            " FROM attributes WHERE name = " + quoted(term.attribute) + " AND ";
        for (size_t i = 0; i < ranges.size(); i++) {
            result->nodes.text += (i == 0 ? "SELECT node" : " UNION ALL SELECT node") + from;
            result->nodes.append(ranges[i]);
            result->rows.text += (i == 0 ? "SELECT 1" : " UNION ALL SELECT 1") + from;
            result->rows.append(ranges[i]);
        }
        return true;
    }

    // The union of the members' scans; exact for the group when exact for every member.
    status_t unionScan(const Term& term, int depth, bool* found, Scan* result,
                       std::vector<const Term*>* exact) {
        result->seeks = true;
        bool everyMemberExact = true;
        std::vector<Scan> members;
        for (const std::unique_ptr<Term>& member : term.members) {
            Scan memberScan;
            bool memberFound = false;
            std::vector<const Term*> memberExact;
            status_t status = scan(*member, depth + 1, &memberFound, &memberScan, &memberExact);
            if (status != B_OK || !memberFound)
                return status;
            result->seeks = result->seeks && memberScan.seeks;
            everyMemberExact = everyMemberExact && std::find(memberExact.begin(), memberExact.end(),
                                                             member.get()) != memberExact.end();
            members.push_back(memberScan);
        }
        // A member's own compound sits in a subquery, so this one stays flat.
        for (size_t i = 0; i < members.size(); i++) {
            result->nodes.text += i == 0 ? "SELECT node FROM (" : " UNION SELECT node FROM (";
            result->nodes.append(members[i].nodes);
            result->nodes.text += ")";
            result->rows.text += i == 0 ? "SELECT 1 FROM (" : " UNION ALL SELECT 1 FROM (";
            result->rows.append(members[i].rows);
            result->rows.text += ")";
        }
        if (everyMemberExact)
            exact->push_back(&term);
        *found = true;
        return B_OK;
    }

    status_t drivingScan(const Term& term, int depth, bool* found, Scan* result,
                         std::vector<const Term*>* exact) {
        std::vector<Candidate> candidates;
        for (const std::unique_ptr<Term>& member : term.members) {
            Candidate candidate;
            bool memberFound = false;
            const Term* bound = rangeBound(term, *member);
            if (bound != nullptr) {
                memberFound = comparisonScan(*member, bound, &candidate.scan);
                candidate.exact = {member.get(), bound};
            } else {
                status_t status =
                    scan(*member, depth + 1, &memberFound, &candidate.scan, &candidate.exact);
                if (status != B_OK)
                    return status;
            }
            if (memberFound)
                candidates.push_back(std::move(candidate));
        }
        if (candidates.empty())
            return B_OK;
        size_t chosen = 0;
        status_t status = fewestRows(candidates, &chosen);
        if (status != B_OK)
            return status;
        *found = true;
        *result = candidates[chosen].scan;
        exact->insert(exact->end(), candidates[chosen].exact.begin(),
                      candidates[chosen].exact.end());
        return B_OK;
    }

    // An ordering test of the same attribute in the group that closes member's range.
    static const Term* rangeBound(const Term& group, const Term& member) {
        if (member.kind != Term::Compare || member.negated || !isOrdering(member.op))
            return nullptr;
        for (const std::unique_ptr<Term>& other : group.members) {
            if (other.get() != &member && other->kind == Term::Compare && !other->negated &&
                other->subject == Subject::Attribute && isOrdering(other->op) &&
                other->attribute == member.attribute &&
                isLowerBound(other->op) != isLowerBound(member.op))
                return other.get();
        }
        return nullptr;
    }

    // The candidate that gives the fewest rows: the scans that seek are counted side by side up
    // to a growing limit, and the first to stay below it wins; without any, the first scan.
    status_t fewestRows(const std::vector<Candidate>& candidates, size_t* chosen) {
        std::vector<size_t> seeking;
        for (size_t i = 0; i < candidates.size(); i++) {
            if (candidates[i].scan.seeks)
                seeking.push_back(i);
        }
        *chosen = seeking.empty() ? 0 : seeking[0];
        if (seeking.size() < 2)
            return B_OK;
        std::vector<sqlite3_stmt*> probes(seeking.size(), nullptr);
        status_t status = B_OK;
        for (size_t i = 0; i < seeking.size() && status == B_OK; i++)
            status = prepareProbe(candidates[seeking[i]].scan.rows, &probes[i]);
        for (int64 limit = kFirstProbeLimit; status == B_OK && limit <= kLastProbeLimit;
             limit *= kProbeGrowth) {
            int64 fewest = limit;
            for (size_t i = 0; i < seeking.size() && status == B_OK; i++) {
                // Counting past the fewest so far cannot make a scan the one with fewer.
                int64 rows = 0;
                status = countRows(probes[i], candidates[seeking[i]].scan.rows, fewest, &rows);
                if (rows < fewest) {
                    fewest = rows;
                    *chosen = seeking[i];
                }
            }
            if (fewest < limit)
                break;
        }
        for (sqlite3_stmt* probe : probes)
            sqlite3_finalize(probe);
        assert(*chosen < candidates.size());
        return status;
    }

    status_t prepareProbe(const Sql& scanSql, sqlite3_stmt** probe) {
        std::string text = "SELECT count(*) FROM (" + scanSql.text + " LIMIT ?)";
        int result = sqlite3_prepare_v2(database, text.c_str(), -1, probe, NULL);
        return result == SQLITE_OK ? B_OK : statusFromSqlite(result);
    }

    status_t countRows(sqlite3_stmt* probe, const Sql& scanSql, int64 limit, int64* rows);

    AttributeStore* store;
    sqlite3* database;
    std::set<std::string> declared;
};

QueryPredicate::QueryPredicate() {}

QueryPredicate::~QueryPredicate() {}

status_t QueryPredicate::parse(const char* text, std::unique_ptr<QueryPredicate>* predicate) {
    if (text == NULL || predicate == NULL)
        return B_BAD_VALUE;
    Parser parser(text);
    std::unique_ptr<Term> root = parser.parse();
    if (root == nullptr)
        return B_BAD_VALUE;
    std::unique_ptr<QueryPredicate> made(new QueryPredicate);
    made->root = std::move(root);
    made->build();
    *predicate = std::move(made);
    return B_OK;
}

void QueryPredicate::build() {
    numberStatTests(root.get(), &statTests);
    std::set<const Term*> none;
    ConditionWriter writer(Form::Node, none);
    Sql main;
    main.text = std::string(kSelectNodes) + "n.id = ";
    main.addNode();
    main.text += std::string(" AND ") + kOnVolume + kHasAttributes;
    writer.write(*root, 0, &main);
    Sql statement = writer.withClause();
    statement.append(main);
    nodeStatement = statement.text;
    nodeParameters = statement.parameters;
}

status_t QueryPredicate::Plan::countRows(sqlite3_stmt* probe, const Sql& scanSql, int64 limit,
                                         int64* rows) {
    sqlite3_reset(probe);
    std::vector<Parameter> parameters = scanSql.parameters;
    Parameter cap;
    cap.kind = Parameter::Integer;
    cap.integer = limit;
    parameters.push_back(cap);
    status_t status = bindParameters(probe, parameters, 0, NULL, {});
    if (status != B_OK)
        return status;
    int result = sqlite3_step(probe);
    if (result != SQLITE_ROW)
        return statusFromSqlite(result);
    *rows = sqlite3_column_int64(probe, 0);
    return B_OK;
}

status_t QueryPredicate::volumeQuery(AttributeStore* store, std::string* text,
                                     std::vector<Parameter>* parameters) const {
    Plan plan(store, store->readConnection());
    status_t status = plan.InitCheck();
    if (status != B_OK)
        return status;
    bool found = false;
    Plan::Scan scan;
    std::vector<const Term*> exact;
    status = plan.scan(*root, 0, &found, &scan, &exact);
    if (status != B_OK)
        return status;

    std::set<const Term*> implied(exact.begin(), exact.end());
    // With a scan, its nodes come first and the attribute tests read its column, so a node
    // that fails them costs no look at its row in nodes; the tests of attributes every match
    // must have are joins (a node has one row per name), the rest are tested per row.
    ConditionWriter writer(Form::Volume, implied, found ? "d.node" : "n.id");
    Sql main;
    if (found) {
        main.text = std::string(kNodeColumns) + " FROM (";
        main.append(scan.nodes);
        main.text += ") d";
        if (root->kind == Term::And)
            joinRequiredAttributes(*root, &implied, &main);
        // Every node the scan gives has attributes.
        main.text += std::string(" CROSS JOIN nodes n ON n.id = d.node WHERE ") + kOnVolume;
    } else {
        main.text = std::string(kSelectNodes) + kOnVolume + kHasAttributes;
    }
    // No ORDER BY: a sort would hold back the first row until the last was found, while the
    // rows are checked as they come (findAll sorts the matches).
    writer.write(*root, 0, &main);
    Sql statement = writer.withClause();
    statement.append(main);
    *text = statement.text;
    *parameters = statement.parameters;
    return B_OK;
}

status_t QueryPredicate::bindParameters(sqlite3_stmt* statement,
                                        const std::vector<Parameter>& parameters, NodeKey key,
                                        const struct stat* st, const std::vector<StatTest>& tests) {
    for (size_t i = 0; i < parameters.size(); i++) {
        const Parameter& parameter = parameters[i];
        int index = static_cast<int>(i) + 1;
        int result = SQLITE_OK;
        switch (parameter.kind) {
        case Parameter::Text:
            result = sqlite3_bind_text64(statement, index, parameter.text.data(),
                                         parameter.text.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case Parameter::Integer:
            result = sqlite3_bind_int64(statement, index, parameter.integer);
            break;
        case Parameter::Real:
            result = sqlite3_bind_double(statement, index, parameter.real);
            break;
        case Parameter::Node:
            result = sqlite3_bind_int64(statement, index, key);
            break;
        case Parameter::Stat: {
            // Only the per-node statement has stat parameters, and it binds a file's values.
            assert(st != NULL);
            bool holds = tests[static_cast<size_t>(parameter.statTest)].holds(*st);
            result = sqlite3_bind_int(statement, index, holds != parameter.negated ? 1 : 0);
            break;
        }
        }
        if (result != SQLITE_OK)
            return statusFromSqlite(result);
    }
    return B_OK;
}

status_t QueryPredicate::findAll(AttributeStore* store, std::vector<QueryMatch>* matches) const {
    if (store == NULL || matches == NULL)
        return B_BAD_VALUE;
    matches->clear();
    sqlite3* database = store->readConnection();
    if (database == NULL)
        return B_NO_INIT;

    // The candidates, from the plan's statement, row by row.
    std::string text;
    std::vector<Parameter> parameters;
    status_t status = volumeQuery(store, &text, &parameters);
    if (status != B_OK)
        return status;
    sqlite3_stmt* statement = NULL;
    int result = sqlite3_prepare_v2(database, text.c_str(), -1, &statement, NULL);
    if (result != SQLITE_OK)
        return statusFromSqlite(result);
    status = bindParameters(statement, parameters, 0, NULL, statTests);
    auto next = [&](NodeRecord* record) {
        if (status != B_OK)
            return false;
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            recordFromRow(statement, record);
            return true;
        }
        if (result != SQLITE_DONE)
            status = statusFromSqlite(result);
        return false;
    };
    std::vector<NodeRecord> candidates;
    std::vector<bool> resolved;
    if (needsStat()) {
        NodeRecord record;
        while (next(&record))
            candidates.push_back(std::move(record));
    } else {
        // The candidates are the matches that still resolve, checked as the rows come.
        status_t resolving = store->resolveNodes(next, &candidates, &resolved);
        if (status == B_OK)
            status = resolving;
    }
    sqlite3_finalize(statement);
    if (status != B_OK)
        return status;

    if (needsStat()) {
        // With stat tests each candidate is looked at and tested as a single node.
        NodeTest test(*this, store);
        if (test.InitCheck() != B_OK)
            return test.InitCheck();
        for (const NodeRecord& candidate : candidates) {
            bool matching = false;
            QueryMatch match;
            status = test.test(candidate.key, &matching, &match);
            if (status != B_OK)
                return status;
            if (matching)
                matches->push_back(std::move(match));
        }
    } else {
        matches->reserve(candidates.size());
        for (size_t i = 0; i < candidates.size(); i++) {
            if (!resolved[i])
                continue;
            QueryMatch match;
            matchFromRecord(candidates[i], &match);
            matches->push_back(std::move(match));
        }
    }
    // The statement gives its rows in the order its scan finds them.
    std::sort(matches->begin(), matches->end(),
              [](const QueryMatch& a, const QueryMatch& b) { return a.key < b.key; });
    return B_OK;
}

QueryPredicate::NodeTest::NodeTest(const QueryPredicate& owner, AttributeStore* attributeStore)
    : predicate(owner), store(attributeStore), statement(NULL), status(B_OK) {
    sqlite3* database = store != NULL ? store->readConnection() : NULL;
    if (database == NULL) {
        status = B_NO_INIT;
        return;
    }
    int result =
        sqlite3_prepare_v2(database, predicate.nodeStatement.c_str(), -1, &statement, NULL);
    if (result != SQLITE_OK) {
        statement = NULL;
        status = statusFromSqlite(result);
    }
}

QueryPredicate::NodeTest::~NodeTest() {
    sqlite3_finalize(statement);
}

bool QueryPredicate::NodeTest::readsFrom(AttributeStore* current) const {
    return current == store && statement != NULL &&
           sqlite3_db_handle(statement) == store->readConnection();
}

status_t QueryPredicate::NodeTest::run(NodeKey key, const struct stat* st, bool* matches,
                                       NodeRecord* record) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    status_t result =
        bindParameters(statement, predicate.nodeParameters, key, st, predicate.statTests);
    if (result != B_OK)
        return result;
    int step = sqlite3_step(statement);
    *matches = step == SQLITE_ROW;
    if (*matches)
        recordFromRow(statement, record);
    result = step == SQLITE_ROW || step == SQLITE_DONE ? B_OK : statusFromSqlite(step);
    sqlite3_reset(statement);
    return result;
}

status_t QueryPredicate::NodeTest::test(NodeKey key, bool* matches, QueryMatch* match) {
    if (status != B_OK)
        return status;
    *matches = false;
    NodeRecord record;
    if (!predicate.needsStat()) {
        bool selected = false;
        status_t result = run(key, NULL, &selected, &record);
        if (result != B_OK || !selected)
            return result;
        if (store->resolveNode(record, NULL, NULL, NULL) != B_OK)
            return B_OK;
        matchFromRecord(record, match);
        *matches = true;
        return B_OK;
    }
    // The file's stat values take part: find and check the file first.
    status_t result = store->getNode(key, &record);
    if (result == B_ENTRY_NOT_FOUND || (result == B_OK && !record.onVolume))
        return B_OK;
    if (result != B_OK)
        return result;
    std::string path;
    struct stat st;
    if (store->resolveNode(record, &path, NULL, NULL) != B_OK || lstat(path.c_str(), &st) != 0)
        return B_OK;
    bool selected = false;
    result = run(key, &st, &selected, &record);
    if (result != B_OK || !selected)
        return result;
    matchFromRecord(record, match);
    *matches = true;
    return B_OK;
}

} // namespace storage
