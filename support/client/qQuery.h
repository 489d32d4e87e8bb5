// Attribute query strings built from an attribute, a value and an operator, and one-time
// queries over the boot volume.
#pragma once

#include "SupportDefs.h"
#include "entry_ref.h"

class BList;

// Every string returned is a new array that the caller frees with delete[]; lists and their
// entry_refs are the caller's to delete. Values are put in as they come, unquoted.
class qQuery {
public:
    // A fixed type, so that any int32 is a Predicate value (one without a name has no text).
    enum Predicate : int32 {
        Equal = 0,
        Less = 1,
        And = 2,
        Or = 3,
    };

    qQuery() = delete;

    // "==", "<", "&&", "||"; NULL for any other value.
    static const char* GetPredicateString(Predicate predicate);
    // "%s %s %s" of attribute, operator text and value; NULL for an operator without text.
    static char* BuildQueryString(const char* attribute, const char* value, Predicate predicate);
    // "%s %s %Lu" likewise.
    static char* BuildQueryString(const char* attribute, uint64 value, Predicate predicate);
    // "(%s) %s (%s)" of left, operator text and right; NULL for an operator without text.
    static char* AppendQueryString(const char* left, const char* right, Predicate predicate);
    // A new list of new entry_ref*, one per entry of a one-time query on the boot volume, in
    // the query's order; empty when nothing matches or the query cannot run.
    static BList* GetEntries(const char* predicate);
    // The first entry of the one-time query in *ref; false when there is none.
    static bool GetTopEntry(const char* predicate, entry_ref* ref);
};
