// Attribute query predicates: a recursive-descent parser for the text form and the SQL that
// evaluates the tree, one statement for the whole volume and one for a single node.
#include "QueryPredicate.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace storage {

namespace {

// Larger predicates are refused rather than risking the parser's stack and SQLite's limit on
// expression depth: the tree is at most kMaximumOperators + 1 deep.
constexpr int kMaximumNesting = 100;
constexpr int kMaximumOperators = 256;
constexpr int kMaximumComparisons = 256;

typedef QueryPredicate::Operator Operator;
typedef QueryPredicate::Subject Subject;
typedef QueryPredicate::Value Value;

const char kSelectNodes[] = "SELECT n.id, n.device, n.inode, n.directory, n.name, n.onVolume,"
                            " n.created FROM nodes n WHERE ";
// Only nodes inside the root that have attributes are candidates, also for "!" tests.
const char kCandidate[] =
    "n.onVolume = 1 AND EXISTS (SELECT 1 FROM attributes e WHERE e.node = n.id) AND ";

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
    std::string pattern; // a GLOB pattern when the value holds wildcards
    bool wildcard = false;
    enum { None, Integer, Real } number = None;
    int64 integer = 0;
    double real = 0;
};

struct QueryPredicate::Term {
    enum Kind { And, Or, Not, Compare };
    Kind kind = Compare;
    std::unique_ptr<Term> left;
    std::unique_ptr<Term> right;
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

// Fills the value from its characters: the literal text, the number it spells if any, and for
// equality tests the GLOB pattern when it holds wildcards. In the pattern, characters GLOB
// would take as special are put in brackets so they only match themselves.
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
        if (!c.escaped && c.c == '[') {
            size_t close = i + 2;
            while (close < chars.size() && !(chars[close].c == ']' && !chars[close].escaped))
                close++;
            if (close < chars.size()) {
                pattern += '[';
                for (size_t j = i + 1; j < close; j++)
                    pattern += chars[j].c;
                pattern += ']';
                wildcard = true;
                i = close;
                continue;
            }
        }
        if (c.c == '*' || c.c == '?' || c.c == '[')
            pattern += std::string("[") + c.c + "]";
        else
            pattern += c.c;
    }
    if (wildcard) {
        value->wildcard = true;
        value->pattern = pattern;
    }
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

    std::unique_ptr<Term> combine(Term::Kind kind, std::unique_ptr<Term> left,
                                  std::unique_ptr<Term> right) {
        std::unique_ptr<Term> term(new Term);
        term->kind = kind;
        term->left = std::move(left);
        term->right = std::move(right);
        return term;
    }

    std::unique_ptr<Term> parseOr() {
        std::unique_ptr<Term> left = parseAnd();
        while (left != nullptr) {
            skipBlanks();
            if (!at("||"))
                break;
            position += 2;
            if (++operators > kMaximumOperators)
                return nullptr;
            std::unique_ptr<Term> right = parseAnd();
            if (right == nullptr)
                return nullptr;
            left = combine(Term::Or, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<Term> parseAnd() {
        std::unique_ptr<Term> left = parseUnary();
        while (left != nullptr) {
            skipBlanks();
            if (!at("&&"))
                break;
            position += 2;
            if (++operators > kMaximumOperators)
                return nullptr;
            std::unique_ptr<Term> right = parseUnary();
            if (right == nullptr)
                return nullptr;
            left = combine(Term::And, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<Term> parseUnary() {
        skipBlanks();
        if (text[position] == '!' && text[position + 1] != '=') {
            position++;
            if (++operators > kMaximumOperators)
                return nullptr;
            std::unique_ptr<Term> operand = parseUnary();
            if (operand == nullptr)
                return nullptr;
            return combine(Term::Not, std::move(operand), nullptr);
        }
        if (text[position] == '(') {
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
        return parseComparison();
    }

    bool endsName() const {
        char c = text[position];
        return c == '\0' || isspace(static_cast<unsigned char>(c)) || strchr("=!<>()\"", c) ||
               at("&&") || at("||");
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
        if (at("==")) {
            term->op = Operator::Equal;
            position += 2;
        } else if (at("!=")) {
            term->op = Operator::NotEqual;
            position += 2;
        } else if (at("<=")) {
            term->op = Operator::LessOrEqual;
            position += 2;
        } else if (at(">=")) {
            term->op = Operator::GreaterOrEqual;
            position += 2;
        } else if (at("=")) {
            term->op = Operator::Equal;
            position++;
        } else if (at("<")) {
            term->op = Operator::Less;
            position++;
        } else if (at(">")) {
            term->op = Operator::Greater;
            position++;
        } else {
            return nullptr;
        }
        skipBlanks();
        std::vector<ValueChar> chars;
        if (text[position] == '"') {
            position++;
            while (text[position] != '"') {
                if (text[position] == '\0')
                    return nullptr;
                bool escaped = text[position] == '\\';
                if (escaped && text[++position] == '\0')
                    return nullptr;
                chars.push_back({text[position], escaped});
                position++;
            }
            position++;
        } else {
            int nesting = 0;
            while (text[position] != '\0' && !at("&&") && !at("||")) {
                char c = text[position];
                if (c == ')' && nesting-- == 0)
                    break;
                if (c == '(')
                    nesting++;
                chars.push_back({c, false});
                position++;
            }
            if (nesting > 0)
                return nullptr;
            while (!chars.empty() && isspace(static_cast<unsigned char>(chars.back().c)))
                chars.pop_back();
        }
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

typedef QueryPredicate::Parameter Parameter;

Parameter textParameter(const std::string& text) {
    Parameter parameter;
    parameter.kind = Parameter::Text;
    parameter.text = text;
    return parameter;
}

Parameter integerParameter(int64 value) {
    Parameter parameter;
    parameter.kind = Parameter::Integer;
    parameter.integer = value;
    return parameter;
}

Parameter numberParameter(const Value& value) {
    Parameter parameter;
    if (value.number == Value::Integer) {
        parameter.kind = Parameter::Integer;
        parameter.integer = value.integer;
    } else {
        parameter.kind = Parameter::Real;
        parameter.real = value.real;
    }
    return parameter;
}

// The condition on a column for one comparison. A text column (the entry's name) compares as
// text only; a comparable column holds TEXT, INTEGER, REAL or NULL, and SQLite orders every
// number before every text, so ordering tests check the storage class first.
void appendCondition(const Term& term, const char* column, bool textOnly, std::string* sql,
                     std::vector<Parameter>* parameters) {
    const Value& value = term.value;
    std::string c = column;
    switch (term.op) {
    case Operator::Equal:
    case Operator::NotEqual: {
        std::string equal;
        if (value.wildcard) {
            equal = textOnly ? c + " GLOB ?" : "(typeof(" + c + ") = 'text' AND " + c + " GLOB ?)";
            parameters->push_back(textParameter(value.pattern));
        } else if (!textOnly && value.number != Value::None) {
            equal = "(" + c + " = ? OR " + c + " = ?)";
            parameters->push_back(textParameter(value.text));
            parameters->push_back(numberParameter(value));
        } else {
            equal = c + " = ?";
            parameters->push_back(textParameter(value.text));
        }
        if (term.op == Operator::Equal)
            *sql += equal;
        else if (textOnly || (value.number != Value::None && !value.wildcard))
            *sql += "(" + c + " IS NOT NULL AND NOT " + equal + ")";
        else // a value that is no number (or a pattern) is unequal to strings only
            *sql += "(typeof(" + c + ") = 'text' AND NOT " + equal + ")";
        return;
    }
    default:
        break;
    }
    std::string op = sqlOperator(term.op);
    if (textOnly) {
        *sql += c + " " + op + " ?";
        parameters->push_back(textParameter(value.text));
    } else if (value.number != Value::None) {
        *sql += "((typeof(" + c + ") IN ('integer', 'real') AND " + c + " " + op +
                " ?) OR (typeof(" + c + ") = 'text' AND " + c + " " + op + " ?))";
        parameters->push_back(numberParameter(value));
        parameters->push_back(textParameter(value.text));
    } else {
        *sql += "(typeof(" + c + ") = 'text' AND " + c + " " + op + " ?)";
        parameters->push_back(textParameter(value.text));
    }
}

// A pair of ordering tests of one attribute on the same row, as one range the index can walk.
void appendRange(const Term& first, const Term& second, const char* column, std::string* sql,
                 std::vector<Parameter>* parameters) {
    std::string c = column;
    std::string both =
        c + " " + sqlOperator(first.op) + " ? AND " + c + " " + sqlOperator(second.op) + " ?";
    std::string text = "(typeof(" + c + ") = 'text' AND " + both + ")";
    if (first.value.number == Value::None || second.value.number == Value::None) {
        // A value that is no number only compares with strings, so only strings remain.
        *sql += text;
        parameters->push_back(textParameter(first.value.text));
        parameters->push_back(textParameter(second.value.text));
        return;
    }
    *sql += "((typeof(" + c + ") IN ('integer', 'real') AND " + both + ") OR " + text + ")";
    parameters->push_back(numberParameter(first.value));
    parameters->push_back(numberParameter(second.value));
    parameters->push_back(textParameter(first.value.text));
    parameters->push_back(textParameter(second.value.text));
}

// The comparison that drives a volume query, and for an ordering test another one of the same
// attribute that closes its range.
struct Driver {
    const Term* term = NULL;
    const Term* bound = NULL;
};

enum class Form { Volume, Node };

// Appends the SQL of a term. positive tells whether the term sits under an even number of "!",
// which decides what a stat test may be replaced by in the volume statement ("might match").
void appendTerm(const Term& term, Form form, bool positive, const Driver& driver, std::string* sql,
                std::vector<Parameter>* parameters) {
    switch (term.kind) {
    case Term::And:
    case Term::Or:
        *sql += "(";
        appendTerm(*term.left, form, positive, driver, sql, parameters);
        *sql += term.kind == Term::And ? " AND " : " OR ";
        appendTerm(*term.right, form, positive, driver, sql, parameters);
        *sql += ")";
        return;
    case Term::Not:
        *sql += "(NOT ";
        appendTerm(*term.left, form, !positive, driver, sql, parameters);
        *sql += ")";
        return;
    case Term::Compare:
        break;
    }
    switch (term.subject) {
    case Subject::Attribute:
        if (&term == driver.term) {
            // Also tested per node below when the range stands for two tests (cheap: the
            // primary key finds the row).
            *sql += "n.id IN (SELECT a.node FROM attributes a WHERE a.name = ? AND ";
            parameters->push_back(textParameter(term.attribute));
            if (driver.bound != NULL)
                appendRange(term, *driver.bound, "a.comparable", sql, parameters);
            else
                appendCondition(term, "a.comparable", false, sql, parameters);
        } else {
            *sql += "EXISTS (SELECT 1 FROM attributes a WHERE a.node = n.id AND a.name = ? AND ";
            parameters->push_back(textParameter(term.attribute));
            appendCondition(term, "a.comparable", false, sql, parameters);
        }
        *sql += ")";
        return;
    case Subject::Name:
        appendCondition(term, "n.name", true, sql, parameters);
        return;
    case Subject::Size:
    case Subject::Modified:
        if (form == Form::Volume) {
            *sql += "? <> 0";
            parameters->push_back(integerParameter(positive ? 1 : 0));
        } else {
            Parameter parameter;
            parameter.kind = Parameter::Stat;
            parameter.statTest = term.statTest;
            *sql += "? <> 0";
            parameters->push_back(parameter);
        }
        return;
    }
}

void collectChain(const Term* term, std::vector<const Term*>* chain) {
    if (term->kind == Term::And) {
        collectChain(term->left.get(), chain);
        collectChain(term->right.get(), chain);
    } else {
        chain->push_back(term);
    }
}

bool isOrdering(Operator op) {
    return op == Operator::Less || op == Operator::LessOrEqual || op == Operator::Greater ||
           op == Operator::GreaterOrEqual;
}

bool isLowerBound(Operator op) {
    return op == Operator::Greater || op == Operator::GreaterOrEqual;
}

// The comparison every match must pass (it sits in the top-level chain of "&&") that SQLite is
// to find through the attribute index, looking up the rest per node: an exact one if any, else
// a range (closed by a second test of the attribute when there is one), else any but "!=".
Driver chooseDriver(const Term* root) {
    std::vector<const Term*> chain;
    collectChain(root, &chain);
    std::vector<const Term*> attributes;
    for (const Term* term : chain) {
        if (term->kind == Term::Compare && term->subject == Subject::Attribute)
            attributes.push_back(term);
    }
    Driver driver;
    for (const Term* term : attributes) {
        if (term->op == Operator::Equal && !term->value.wildcard) {
            driver.term = term;
            return driver;
        }
    }
    for (const Term* term : attributes) {
        if (!isOrdering(term->op))
            continue;
        driver.term = term;
        for (const Term* other : attributes) {
            if (other != term && isOrdering(other->op) && other->attribute == term->attribute &&
                isLowerBound(other->op) != isLowerBound(term->op)) {
                driver.bound = other;
                break;
            }
        }
        return driver;
    }
    for (const Term* term : attributes) {
        if (term->op != Operator::NotEqual) {
            driver.term = term;
            return driver;
        }
    }
    return driver;
}

void numberStatTests(Term* term, std::vector<QueryPredicate::StatTest>* tests) {
    if (term->kind != Term::Compare) {
        numberStatTests(term->left.get(), tests);
        if (term->right != nullptr)
            numberStatTests(term->right.get(), tests);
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

} // namespace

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
    volumeStatement = std::string(kSelectNodes) + kCandidate;
    appendTerm(*root, Form::Volume, true, chooseDriver(root.get()), &volumeStatement,
               &volumeParameters);
    volumeStatement += " ORDER BY n.id";

    nodeStatement = std::string(kSelectNodes) + "n.id = ? AND " + kCandidate;
    Parameter node;
    node.kind = Parameter::Node;
    nodeParameters.push_back(node);
    appendTerm(*root, Form::Node, true, Driver(), &nodeStatement, &nodeParameters);
}

status_t QueryPredicate::bind(sqlite3_stmt* statement, const std::vector<Parameter>& parameters,
                              NodeKey key, const struct stat* st) const {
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
            bool holds =
                st != NULL && statTests[static_cast<size_t>(parameter.statTest)].holds(*st);
            result = sqlite3_bind_int(statement, index, holds ? 1 : 0);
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
    sqlite3_stmt* statement = NULL;
    int result = sqlite3_prepare_v2(database, volumeStatement.c_str(), -1, &statement, NULL);
    if (result != SQLITE_OK)
        return statusFromSqlite(result);
    status_t status = bind(statement, volumeParameters, 0, NULL);
    std::vector<NodeRecord> candidates;
    while (status == B_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        NodeRecord record;
        recordFromRow(statement, &record);
        candidates.push_back(std::move(record));
    }
    if (status == B_OK && result != SQLITE_DONE)
        status = statusFromSqlite(result);
    sqlite3_finalize(statement);
    if (status != B_OK)
        return status;

    if (needsStat()) {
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
        return B_OK;
    }
    for (const NodeRecord& candidate : candidates) {
        if (store->resolveNode(candidate, NULL, NULL, NULL) != B_OK)
            continue;
        QueryMatch match;
        matchFromRecord(candidate, &match);
        matches->push_back(std::move(match));
    }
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

status_t QueryPredicate::NodeTest::run(NodeKey key, const struct stat* st, bool* matches,
                                       NodeRecord* record) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    status_t result = predicate.bind(statement, predicate.nodeParameters, key, st);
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
