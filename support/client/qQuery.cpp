// Query string building and one-time attribute queries on the boot volume.
#include "qQuery.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "BEntry.h"
#include "BList.h"
#include "BQuery.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "sString.h"

namespace {

// Constructing a std::string from a NULL pointer is undefined, so the builders pass their text
// arguments through here; a NULL attribute simply leaves its place empty.
std::string orEmpty(const char* text) {
    return text != NULL ? text : "";
}

// Starts a one-time query for predicate on the boot volume; false when it cannot run.
bool startQuery(BQuery* query, const char* predicate) {
    BVolumeRoster volumes;
    BVolume bootVolume;
    // The checks short-circuit in order: the volume and predicate must both be set before Fetch
    // starts the query, and the first failure ends the attempt.
    return predicate != NULL && volumes.GetBootVolume(&bootVolume) == B_OK &&
           query->SetVolume(&bootVolume) == B_OK && query->SetPredicate(predicate) == B_OK &&
           query->Fetch() == B_OK;
}

} // namespace

const char* qQuery::GetPredicateString(Predicate predicate) {
    switch (predicate) {
    case Equal:
        return "==";
    case Less:
        return "<";
    case And:
        return "&&";
    case Or:
        return "||";
    }
    // Reached by values cast from other integers; the builders test for this NULL before they put
    // any text together.
    return NULL;
}

char* qQuery::BuildQueryString(const char* attribute, const char* value, Predicate predicate) {
    const char* operatorText = GetPredicateString(predicate);
    if (operatorText == NULL)
        return NULL;
    std::string query = orEmpty(attribute) + " " + operatorText + " " + orEmpty(value);
    return sString::duplicateString(query.data(), query.size());
}

char* qQuery::BuildQueryString(const char* attribute, uint64 value, Predicate predicate) {
    const char* operatorText = GetPredicateString(predicate);
    if (operatorText == NULL)
        return NULL;
    // The largest uint64, 18446744073709551615, has 20 digits, so 21 bytes with the terminator
    // fit.
    char number[24];
    snprintf(number, sizeof(number), "%" PRIu64, value);
    std::string query = orEmpty(attribute) + " " + operatorText + " " + number;
    return sString::duplicateString(query.data(), query.size());
}

char* qQuery::AppendQueryString(const char* left, const char* right, Predicate predicate) {
    const char* operatorText = GetPredicateString(predicate);
    if (operatorText == NULL)
        return NULL;
    // The parentheses keep each side whole, since && binds tighter than ||: "a == 1 || b == 2"
    // joined by And to "c == 3" gives "(a == 1 || b == 2) && (c == 3)".
    std::string query = "(" + orEmpty(left) + ") " + operatorText + " (" + orEmpty(right) + ")";
    return sString::duplicateString(query.data(), query.size());
}

BList* qQuery::GetEntries(const char* predicate) {
    BList* entries = new BList();
    BQuery query;
    if (!startQuery(&query, predicate))
        return entries;
    BEntry entry;
    // Passing false leaves symbolic links unresolved, so a matching link is listed itself. Any
    // status but B_OK ends the loop, and the entries gathered so far are returned.
    while (query.GetNextEntry(&entry, false) == B_OK) {
        entry_ref* ref = new entry_ref();
        if (entry.GetRef(ref) == B_OK)
            entries->AddItem(ref);
        else
            delete ref;
    }
    return entries;
}

bool qQuery::GetTopEntry(const char* predicate, entry_ref* ref) {
    if (ref == NULL)
        return false;
    BQuery query;
    if (!startQuery(&query, predicate))
        return false;
    BEntry entry;
    // An entry that yields no ref is passed over and the next one tried.
    while (query.GetNextEntry(&entry, false) == B_OK) {
        if (entry.GetRef(ref) == B_OK)
            return true;
    }
    return false;
}
