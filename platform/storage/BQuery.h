// A query for the nodes of the boot volume whose attributes satisfy a predicate (see
// QueryPredicate.h for the language): fetched once, or live, so that every node that later
// starts or stops matching, changed by any process, is reported to a target.
//
// Live updates are B_QUERY_UPDATE messages sent through the target messenger: "opcode"
// B_ENTRY_CREATED with "device" (int32), "directory" and "node" (int64) and "name" for a node
// that matches now and was not reported, B_ENTRY_REMOVED with "device", "directory" and "node"
// for one that was reported (in the fetched set or by an update) and matches no longer or is
// gone. A reported node whose entry moved is reported removed at the old entry, then created at
// the new one. Updates follow the changes the attribute store records (attributes and the
// entries the kit renames or removes), not file contents: a predicate on "size" or
// "last_modified" is rechecked only when the node's attributes or entry change. The fetched set
// and the start of the updates come from one snapshot of the store, so no change falls between.
// Updates are sent once the change's commit is visible, normally within a millisecond; a slow
// safety check every 2 s catches any commit whose announcement was lost.
//
// Speed: a test of an attribute declared with fs_create_index is answered from that index; a
// test of an undeclared attribute works and gives the same results, but is answered by reading
// every node (see QueryPredicate.h, "Evaluation").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BMessenger.h"
#include "SupportDefs.h"
#include "entry_ref.h"
#include "node_ref.h"

class BEntry;
class BVolume;

namespace storage {
struct LiveQuery;
struct QueryMatch;
} // namespace storage

enum query_op {
    B_EQ = 1,
    B_GT,
    B_GE,
    B_LT,
    B_LE,
    B_NE,
    B_CONTAINS,
    B_BEGINS_WITH,
    B_ENDS_WITH,
    B_AND,
    B_OR,
    B_NOT,
};

class BQuery {
public:
    BQuery();
    // Stops the live updates: none is sent once it returns.
    virtual ~BQuery();
    BQuery(const BQuery&) = delete;
    BQuery& operator=(const BQuery&) = delete;

    // Forgets predicate, volume, target and results and stops live updates (none is sent once
    // it returns), so the object can be set up and fetched again.
    status_t Clear();

    // Setting up, before Fetch (B_NOT_ALLOWED after it). B_BAD_VALUE for NULL.
    status_t SetVolume(const BVolume* volume);
    // Replaces the predicate and anything pushed; it is checked by Fetch.
    status_t SetPredicate(const char* expression);
    // Builds the predicate in postfix order: push an attribute and a value, then a comparison;
    // combine two expressions with B_AND or B_OR, negate one with B_NOT. Strings are quoted and
    // their wildcard characters escaped; B_CONTAINS, B_BEGINS_WITH and B_ENDS_WITH add the
    // wildcards. caseInsensitive spells each letter as a class of both cases ("[aA]"). Pushing
    // replaces a predicate set by SetPredicate. An operator without its operands makes the
    // predicate malformed (Fetch gives B_BAD_VALUE).
    status_t PushAttr(const char* name);
    status_t PushString(const char* value, bool caseInsensitive = false);
    status_t PushInt32(int32 value);
    status_t PushUInt32(uint32 value);
    status_t PushInt64(int64 value);
    status_t PushUInt64(uint64 value);
    status_t PushFloat(float value);
    status_t PushDouble(double value);
    status_t PushOp(query_op op);

    // The predicate text (set or built from the pushed terms). B_NO_INIT without one,
    // B_BAD_VALUE for a NULL buffer, a pushed predicate that is not complete, or a buffer
    // shorter than PredicateLength().
    status_t GetPredicate(char* buffer, size_t length) const;
    // Bytes of the predicate text with its NUL; 0 without a (complete) predicate.
    size_t PredicateLength() const;

    // Makes the query live; before Fetch (B_NOT_ALLOWED after it). B_BAD_VALUE for an invalid
    // messenger.
    status_t SetTarget(BMessenger target);
    bool IsLive() const;

    // Runs the query. B_NO_INIT without predicate or volume, B_BAD_VALUE for a malformed
    // predicate or a volume other than the boot volume, B_NOT_ALLOWED when fetched already,
    // or the store's error.
    status_t Fetch();
    // The results in node key order (the order in which the store first gave the nodes
    // attributes, not a meaningful one); B_ENTRY_NOT_FOUND after the last, B_NO_INIT before
    // Fetch. GetNextEntry skips entries that no longer resolve.
    status_t GetNextRef(entry_ref* ref);
    // Our extension: the next result with its node as Fetch found it (node may be NULL), with
    // no call to the host.
    status_t GetNextRef(entry_ref* ref, node_ref* node);
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    // Back to the first result.
    status_t Rewind();
    // How many entries Fetch found, or B_NO_INIT before Fetch.
    int32 CountEntries() const;

    // The volume's device, or B_NO_INIT (as a dev_t) without one.
    dev_t TargetDevice() const;

    // Our extension: B_OK when expression is one whole predicate that Fetch would accept,
    // B_BAD_VALUE otherwise (NULL included). Runs nothing and needs no volume.
    static status_t CheckPredicate(const char* expression);

private:
    struct Operand {
        enum Kind { Attribute, Value, Expression };
        Kind kind;
        std::string text; // for a Value: the body of a quoted string, or a bare number
        bool quoted;
    };

    // Before a term is pushed: B_NOT_ALLOWED once fetched; a predicate set as text is dropped.
    status_t startPush();
    status_t push(Operand::Kind kind, const std::string& text, bool quoted);
    // PushOp's two kinds: an attribute and a value made one test, or expressions combined.
    // B_BAD_VALUE when the operands on the stack do not fit.
    status_t pushComparison(query_op op);
    status_t pushCombination(query_op op);
    // The predicate text, B_NO_INIT without one, B_BAD_VALUE when the pushed terms do not
    // form one expression.
    status_t predicateText(std::string* text) const;

    std::string predicate;
    bool hasPredicate;
    std::vector<Operand> stack; // pushed terms not yet combined, in postfix order
    bool pushFailed;            // an operator found the wrong operands
    dev_t device;
    bool hasVolume;
    BMessenger target;
    bool live;
    bool fetched;
    std::vector<storage::QueryMatch> results; // in node key order
    size_t nextResult;
    std::shared_ptr<storage::LiveQuery> liveQuery; // registered with the watcher while live
};
