// Attribute query predicates: the text form parsed into a tree, and the tree turned into SQL over
// the attribute store's tables, with every attribute name and value bound as a parameter.
//
// Language. A comparison is an attribute name, an operator ("==" or "=", "!=", "<", "<=", ">",
// ">=") and a value; comparisons combine with "&&", "||", "!" and parentheses ("!" binds
// tightest, then "&&", then "||"; chains group to the left). A name runs to the first blank,
// operator character, parenthesis, quote, "&&" or "||". A value is double-quoted (a backslash
// takes the next character literally) or unquoted: then it runs to the ")" that closes the
// group it sits in (parentheses inside it must balance), to "&&" or "||", or to the end, and is
// trimmed of blanks; it may be empty. In "==" and "!=" tests an unescaped "*" stands for any run
// of characters and "[...]" for one of the characters listed (so a case-insensitive test can be
// spelled "[aA]"); elsewhere they are plain characters. Matching is case-sensitive.
//
// Semantics. A comparison holds for a node that has the attribute and whose value satisfies it:
// strings (B_STRING_TYPE and the MIME string types) compare by their bytes before the first
// NUL; numeric attributes compare numerically when the value is a number (decimal, "0x" hex or
// floating point), and never match a value that is not one; other types match nothing. "!="
// holds for a node that has the attribute with another value. "!" holds for every node with
// attributes that the test does not select. Three names are properties of the entry instead of
// attributes: "name" (its leaf name, compared as a string), "size" (the file's size) and
// "last_modified" (its modification time in seconds), the last two compared numerically.
//
// Evaluation. The node's attributes are tested in SQL; "name" is the store's record of the
// entry, which resolving the node confirms. "size" and "last_modified" need the file itself:
// the SQL of a whole-volume query treats them as "might match", and each candidate it gives is
// then checked with its stat values bound to the per-node statement. Nodes come in key order.
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AttributeStore.h"
#include "SupportDefs.h"
#include "entry_ref.h"

struct sqlite3_stmt;

namespace storage {

// A node a query selected, with its entry as the store resolved it.
struct QueryMatch {
    NodeKey key = 0;
    dev_t device = 0;
    ino_t directory = 0;
    ino_t inode = 0;
    std::string name;
};

class QueryPredicate {
public:
    // B_BAD_VALUE for a malformed predicate (nothing is made then).
    static status_t parse(const char* text, std::unique_ptr<QueryPredicate>* predicate);
    ~QueryPredicate();
    QueryPredicate(const QueryPredicate&) = delete;
    QueryPredicate& operator=(const QueryPredicate&) = delete;

    // Every node on the volume that matches, resolved (stale nodes are left out, and the store
    // forgets them), in key order. Reads through the store's readConnection(), so run it
    // inside a ReadTransaction to read one snapshot.
    status_t findAll(AttributeStore* store, std::vector<QueryMatch>* matches) const;

    // Tests single nodes against the predicate with one prepared statement. Lives inside the
    // ReadTransaction it reads from.
    class NodeTest {
    public:
        NodeTest(const QueryPredicate& predicate, AttributeStore* store);
        ~NodeTest();
        NodeTest(const NodeTest&) = delete;
        NodeTest& operator=(const NodeTest&) = delete;
        status_t InitCheck() const { return status; }

        // *matches tells whether the node matches now; then *match holds its resolved entry.
        // A node the store no longer has, or whose entry no longer resolves, does not match.
        status_t test(NodeKey key, bool* matches, QueryMatch* match);

    private:
        // Runs the statement for the node, stat values bound (NULL: the file was not looked at).
        status_t run(NodeKey key, const struct stat* st, bool* matches, NodeRecord* record);

        const QueryPredicate& predicate;
        AttributeStore* store;
        sqlite3_stmt* statement;
        status_t status;
    };

    // The SQL texts, for tests and benchmarks.
    const std::string& volumeSql() const { return volumeStatement; }
    const std::string& nodeSql() const { return nodeStatement; }
    bool needsStat() const { return !statTests.empty(); }

    enum class Operator : uint8;
    enum class Subject : uint8;
    struct Value;
    struct Term;
    struct Parameter;
    struct StatTest;

private:
    QueryPredicate();
    void build();
    status_t bind(sqlite3_stmt* statement, const std::vector<Parameter>& parameters, NodeKey key,
                  const struct stat* st) const;

    std::unique_ptr<Term> root;
    std::vector<StatTest> statTests;
    std::string volumeStatement;
    std::vector<Parameter> volumeParameters;
    std::string nodeStatement;
    std::vector<Parameter> nodeParameters;
};

} // namespace storage
