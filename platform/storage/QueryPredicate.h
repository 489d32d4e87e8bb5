// Attribute query predicates: the text form parsed into a tree, and the tree turned into SQL over
// the attribute store's tables, with every value bound as a parameter.
//
// Language. A comparison is an attribute name, an operator ("==" or "=", "!=", "<", "<=", ">",
// ">=") and a value; comparisons combine with "&&", "||", "!" and parentheses ("!" binds
// tightest, then "&&", then "||"; chains group to the left). A name runs to the first blank,
// operator character, parenthesis, quote, "&&" or "||". A value is double-quoted (a backslash
// takes the next character literally) or unquoted: then it runs to the ")" that closes the
// group it sits in (parentheses inside it must balance), to "&&" or "||", or to the end, and is
// trimmed of blanks; it may be empty. In "==" and "!=" tests an unescaped "*" stands for any run
// of characters and "[...]" for one of the characters listed (so a case-insensitive test can be
// spelled "[aA]"; "[^...]" for one not listed, "a-z" for a span); elsewhere they are plain
// characters. Such patterns match characters by the one rule QueryPattern.h gives, the same in
// every statement; bytes that are no UTF-8 are characters of their own, so a pattern made by
// cutting a text inside a character still selects exactly the values that begin with its
// bytes and continue as the pattern says. Matching is case-sensitive.
//
// Limits: at most 100 parentheses open at once, 256 operators ("&&", "||", "!") and 256
// comparisons; beyond them parse() refuses the predicate. Within them every predicate runs:
// chains of "&&" and "||" are kept as flat groups, "!" is moved inward to the comparisons (so
// double negations cancel), and groups nested deeper than a few levels are evaluated as
// subqueries of their own, so no statement exceeds SQLite's limits.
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
// Evaluation. One statement tests a single node (the live queries' per-node test); a
// whole-volume query tests the same conditions on the nodes an index scan gives: the scan of a
// comparison on a declared attribute (one with an index, see fs_index.h), for "||" the union of
// its members' scans, for "&&" the member's scan that gives the fewest rows (counted up to a
// growing limit when there is a choice), the attribute tests of the other members then looked
// up for each node it gives before the node's own row is read. A term the scan selects
// exactly is not tested again. A predicate with no such scan (tests of undeclared
// attributes, of "name", or "!" tests only) reads every node: same results, slower. "name" is
// the store's record of the entry, which resolving the node confirms. "size" and
// "last_modified" need the file itself: the whole-volume statement treats them as "might
// match", and each candidate it gives is then checked with its stat values bound to the
// per-node statement. Nodes come in key order.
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

    // Tests single nodes against the predicate with one prepared statement, on the connection
    // readConnection() gave when it was made (the snapshot of a ReadTransaction: use it inside
    // one, see readsFrom()). Belongs to the thread that made it.
    class NodeTest {
    public:
        NodeTest(const QueryPredicate& predicate, AttributeStore* store);
        ~NodeTest();
        NodeTest(const NodeTest&) = delete;
        NodeTest& operator=(const NodeTest&) = delete;
        status_t InitCheck() const { return status; }
        // Whether the statement reads from the store's current read connection, so the test
        // may be kept for later ReadTransactions of that store.
        bool readsFrom(AttributeStore* store) const;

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

    bool needsStat() const { return !statTests.empty(); }

    enum class Operator : uint8;
    enum class Subject : uint8;
    struct Value;
    struct Term;
    struct Parameter;
    struct StatTest;

private:
    class Plan;

    QueryPredicate();
    // The per-node statement.
    void build();
    // The whole-volume statement, planned against the store's indices and data now.
    status_t volumeQuery(AttributeStore* store, std::string* text,
                         std::vector<Parameter>* parameters) const;
    // Binds the parameters in order: the node's key for Node ones, and for Stat ones whether
    // the test holds for st (never NULL then).
    static status_t bindParameters(sqlite3_stmt* statement,
                                   const std::vector<Parameter>& parameters, NodeKey key,
                                   const struct stat* st, const std::vector<StatTest>& tests);

    std::unique_ptr<Term> root;
    std::vector<StatTest> statTests;
    std::string nodeStatement;
    std::vector<Parameter> nodeParameters;
};

} // namespace storage
