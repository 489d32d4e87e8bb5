// BQuery: the predicate set or built by the caller, the fetch from one snapshot of the
// attribute store, and the hand-over of a live query to the process's watcher thread.
#include "BQuery.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "AttributeStore.h"
#include "BEntry.h"
#include "BVolume.h"
#include "LiveQueryWatcher.h"
#include "QueryPredicate.h"
#include "StorageSupport.h"

// Collects a predicate, a volume and an optional target, runs the query once in Fetch, and then
// steps through the stored results. The predicate comes either as text or from pushed terms that
// operators fold into text on a stack; predicateText hides the difference from the rest. The
// fetched flag divides the object's life: set-up calls are refused once it is true, and reading
// results is refused until then. Clear takes the object back to the start.
BQuery::BQuery()
    : hasPredicate(false), pushFailed(false), device(static_cast<dev_t>(-1)), hasVolume(false),
      live(false), fetched(false), nextResult(0) {}

BQuery::~BQuery() {
    if (liveQuery)
        storage::stopLiveQuery(liveQuery);
}

// Live updates are stopped before the state is reset. Dropping the pointer afterwards keeps the
// destructor from stopping the same query again and satisfies the assertion in Fetch.
status_t BQuery::Clear() {
    if (liveQuery) {
        storage::stopLiveQuery(liveQuery);
        liveQuery.reset();
    }
    predicate.clear();
    hasPredicate = false;
    stack.clear();
    pushFailed = false;
    device = static_cast<dev_t>(-1);
    hasVolume = false;
    target = BMessenger();
    live = false;
    fetched = false;
    results.clear();
    nextResult = 0;
    return B_OK;
}

status_t BQuery::SetVolume(const BVolume* volume) {
    if (fetched)
        return B_NOT_ALLOWED;
    if (volume == NULL)
        return B_BAD_VALUE;
    // An invalid volume also discards one set earlier, so a later Fetch gives B_NO_INIT; a NULL
    // volume leaves the earlier one in place.
    if (volume->InitCheck() != B_OK) {
        hasVolume = false;
        return B_BAD_VALUE;
    }
    device = volume->Device();
    hasVolume = true;
    return B_OK;
}

status_t BQuery::SetPredicate(const char* expression) {
    if (fetched)
        return B_NOT_ALLOWED;
    if (expression == NULL)
        return B_BAD_VALUE;
    predicate = expression;
    hasPredicate = true;
    // Text and pushed terms exclude each other. Emptying the stack and the failure flag lets a new
    // text replace even a spoiled pushed predicate.
    stack.clear();
    pushFailed = false;
    return B_OK;
}

status_t BQuery::startPush() {
    if (fetched)
        return B_NOT_ALLOWED;
    if (hasPredicate) {
        predicate.clear();
        hasPredicate = false;
    }
    return B_OK;
}

status_t BQuery::push(Operand::Kind kind, const std::string& text, bool quoted) {
    status_t status = startPush();
    if (status != B_OK)
        return status;
    stack.push_back({kind, text, quoted});
    return B_OK;
}

status_t BQuery::PushAttr(const char* name) {
    if (name == NULL || name[0] == '\0')
        return B_BAD_VALUE;
    // Names with characters that end a name in the text form cannot be spelled there.
    for (const char* c = name; *c != '\0'; c++) {
        // Only doubled signs are refused: "a&b" passes and "a&&b" does not. The loop condition
        // keeps the NUL away from strchr, which would otherwise find it at the end of its list.
        if (isspace(static_cast<unsigned char>(*c)) || strchr("=!<>()\"", *c) != NULL ||
            strncmp(c, "&&", 2) == 0 || strncmp(c, "||", 2) == 0)
            return B_BAD_VALUE;
    }
    return push(Operand::Attribute, name, false);
}

status_t BQuery::PushString(const char* value, bool caseInsensitive) {
    if (value == NULL)
        return B_BAD_VALUE;
    std::string body;
    for (const char* c = value; *c != '\0'; c++) {
        unsigned char byte = static_cast<unsigned char>(*c);
        // Without regard to case, a*B becomes [aA]\*[bB]; otherwise it becomes a\*B. The escape
        // makes the character stand for itself, so the wildcards that count are those
        // pushComparison adds later.
        if (caseInsensitive && isalpha(byte)) {
            body += '[';
            body += static_cast<char>(tolower(byte));
            body += static_cast<char>(toupper(byte));
            body += ']';
        } else {
            if (strchr("\"\\*[", *c) != NULL)
                body += '\\';
            body += *c;
        }
    }
    return push(Operand::Value, body, true);
}

status_t BQuery::PushInt32(int32 value) {
    return push(Operand::Value, std::to_string(value), false);
}

status_t BQuery::PushUInt32(uint32 value) {
    return push(Operand::Value, std::to_string(value), false);
}

status_t BQuery::PushInt64(int64 value) {
    return push(Operand::Value, std::to_string(value), false);
}

status_t BQuery::PushUInt64(uint64 value) {
    return push(Operand::Value, std::to_string(value), false);
}

status_t BQuery::PushFloat(float value) {
    char text[64];
    // Nine significant digits are enough to get the same float back from the text; 0.1f is written
    // as 0.100000001.
    snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return push(Operand::Value, text, false);
}

status_t BQuery::PushDouble(double value) {
    char text[64];
    // A double needs seventeen significant digits to survive the trip through text, so 0.1 is
    // written as 0.10000000000000001.
    snprintf(text, sizeof(text), "%.17g", value);
    return push(Operand::Value, text, false);
}

// Terms are folded as soon as their operator arrives. A refusal after Fetch returns early and
// leaves pushFailed alone, while an unknown operator sets it like missing operands do. The flag
// then stays until SetPredicate or Clear, so pushing more terms cannot repair the predicate.
status_t BQuery::PushOp(query_op op) {
    status_t status = startPush();
    if (status != B_OK)
        return status;
    switch (op) {
    case B_EQ:
    case B_GT:
    case B_GE:
    case B_LT:
    case B_LE:
    case B_NE:
    case B_CONTAINS:
    case B_BEGINS_WITH:
    case B_ENDS_WITH:
        status = pushComparison(op);
        break;
    case B_AND:
    case B_OR:
    case B_NOT:
        status = pushCombination(op);
        break;
    default:
        status = B_BAD_VALUE;
        break;
    }
    // An operator that found the wrong operands spoils the whole predicate.
    if (status != B_OK)
        pushFailed = true;
    return status;
}

// The value must be on top with its attribute just below, which is the order of pushing. Attribute
// name, string ab and B_CONTAINS become (name=="*ab*"). When the operands do not fit, the stack
// stays as it was.
status_t BQuery::pushComparison(query_op op) {
    const size_t count = stack.size();
    if (count < 2 || stack[count - 1].kind != Operand::Value ||
        stack[count - 2].kind != Operand::Attribute)
        return B_BAD_VALUE;
    // The operator's text; the three string tests are equality with wildcards around the
    // (escaped) value, so their value is always quoted.
    const Operand& value = stack[count - 1];
    // The text is copied because the wildcards are added to it, while value still refers to the
    // operand on the stack.
    std::string body = value.text;
    bool quoted = value.quoted;
    const char* text = "==";
    switch (op) {
    case B_GT:
        text = ">";
        break;
    case B_GE:
        text = ">=";
        break;
    case B_LT:
        text = "<";
        break;
    case B_LE:
        text = "<=";
        break;
    case B_NE:
        text = "!=";
        break;
    case B_CONTAINS:
        body = "*" + body + "*";
        // Quoting is forced for numbers too: a pushed 5 with B_BEGINS_WITH gives "5*" in quotes.
        quoted = true;
        break;
    case B_BEGINS_WITH:
        body += "*";
        quoted = true;
        break;
    case B_ENDS_WITH:
        body = "*" + body;
        quoted = true;
        break;
    default:
        assert(op == B_EQ);
        break;
    }
    // The attribute and the value become one parenthesised expression.
    std::string expression =
        "(" + stack[count - 2].text + text + (quoted ? "\"" + body + "\"" : body) + ")";
    // The operands are dropped only now, since building the expression read their text from the
    // stack.
    stack.resize(count - 2);
    stack.push_back({Operand::Expression, expression, false});
    return B_OK;
}

// Each result gets its own parentheses, so grouping follows the order of pushing and not operator
// precedence. (a==1) and (b==2) with B_AND give ((a==1)&&(b==2)), and B_NOT then puts (! and )
// around that.
status_t BQuery::pushCombination(query_op op) {
    const size_t count = stack.size();
    if (op == B_NOT) {
        if (count < 1 || stack[count - 1].kind != Operand::Expression)
            return B_BAD_VALUE;
        stack[count - 1].text = "(!" + stack[count - 1].text + ")";
        return B_OK;
    }
    assert(op == B_AND || op == B_OR);
    if (count < 2 || stack[count - 1].kind != Operand::Expression ||
        stack[count - 2].kind != Operand::Expression)
        return B_BAD_VALUE;
    std::string expression =
        "(" + stack[count - 2].text + (op == B_AND ? "&&" : "||") + stack[count - 1].text + ")";
    stack.resize(count - 2);
    stack.push_back({Operand::Expression, expression, false});
    return B_OK;
}

status_t BQuery::predicateText(std::string* text) const {
    if (hasPredicate) {
        *text = predicate;
        return B_OK;
    }
    // An operator pushed first leaves the stack empty but sets pushFailed, so it is reported as
    // malformed and not as a missing predicate.
    if (stack.empty() && !pushFailed)
        return B_NO_INIT;
    // Exactly one finished expression must remain. Two comparisons without a B_AND or B_OR leave
    // two, and a lone attribute is not an expression.
    if (pushFailed || stack.size() != 1 || stack[0].kind != Operand::Expression)
        return B_BAD_VALUE;
    *text = stack[0].text;
    return B_OK;
}

status_t BQuery::GetPredicate(char* buffer, size_t length) const {
    std::string text;
    status_t status = predicateText(&text);
    if (status != B_OK)
        return status;
    if (buffer == NULL || length < text.size() + 1)
        return B_BAD_VALUE;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return B_OK;
}

size_t BQuery::PredicateLength() const {
    std::string text;
    // The + 1 is for the NUL: (a==1) has 6 characters and needs a buffer of 7 bytes.
    return predicateText(&text) == B_OK ? text.size() + 1 : 0;
}

status_t BQuery::SetTarget(BMessenger messenger) {
    if (fetched)
        return B_NOT_ALLOWED;
    // A messenger passes when its target is local or its team number is not negative. Accepting it
    // only marks the query live; updates start in Fetch.
    if (!messenger.IsTargetLocal() && messenger.Team() < 0)
        return B_BAD_VALUE;
    target = messenger;
    live = true;
    return B_OK;
}

bool BQuery::IsLive() const {
    return live;
}

// The members are changed only after every step that can return an error, so a failed Fetch leaves
// the query unfetched, with its set-up intact for another try.
status_t BQuery::Fetch() {
    if (fetched)
        return B_NOT_ALLOWED;
    std::string text;
    status_t status = predicateText(&text);
    if (status != B_OK)
        return status;
    if (!hasVolume)
        return B_NO_INIT;
    std::unique_ptr<storage::QueryPredicate> parsed;
    if (storage::QueryPredicate::parse(text.c_str(), &parsed) != B_OK)
        return B_BAD_VALUE;
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread(&status);
    if (store == NULL)
        return status;
    if (!storage::sameDevice(device, store->device()))
        return B_BAD_VALUE;

    std::vector<storage::QueryMatch> matches;
    int64 seen = 0;
    {
        // The results and, for a live query, the journal position its updates start from.
        storage::AttributeStore::ReadTransaction snapshot(store);
        if (snapshot.InitCheck() != B_OK)
            return snapshot.InitCheck();
        // The journal position is read inside the same snapshot as the matches. Read outside it, a
        // change could fall between the two and be lost or reported twice.
        if (live) {
            int64 oldest = 0;
            status = store->journalBounds(&oldest, &seen);
            if (status != B_OK)
                return status;
        }
        status = parsed->findAll(store, &matches);
        if (status != B_OK)
            return status;
    }

    // One pass over the results: a live query also keeps them as the set it reported.
    if (live) {
        // Clear() stopped any earlier live query before the object could be fetched again.
        assert(liveQuery == nullptr);
        // The matches are copied into the map here because the vector itself is moved into results
        // further down. They come in ascending key order, so the hint at the end makes each
        // insertion cheap.
        std::map<storage::NodeKey, storage::QueryMatch> matching;
        for (const storage::QueryMatch& match : matches)
            matching.emplace_hint(matching.end(), match.key, match);
        // The parsed predicate and the map are moved into the live query and must not be used here
        // afterwards. The shared pointer is kept so that Clear and the destructor can stop it.
        liveQuery = std::make_shared<storage::LiveQuery>(std::move(parsed), target, store->root(),
                                                         seen, std::move(matching));
        storage::startLiveQuery(liveQuery);
    }
    results = std::move(matches);
    nextResult = 0;
    fetched = true;
    return B_OK;
}

status_t BQuery::GetNextRef(entry_ref* ref) {
    return GetNextRef(ref, NULL);
}

status_t BQuery::GetNextRef(entry_ref* ref, node_ref* node) {
    if (ref == NULL)
        return B_BAD_VALUE;
    if (!fetched)
        return B_NO_INIT;
    assert(nextResult <= results.size());
    if (nextResult >= results.size())
        return B_ENTRY_NOT_FOUND;
    // The position moves on before the name is copied, so a result that fails with B_NO_MEMORY is
    // not returned again by the next call.
    const storage::QueryMatch& match = results[nextResult++];
    ref->device = match.device;
    ref->directory = match.directory;
    if (ref->set_name(match.name.c_str()) != B_OK)
        return B_NO_MEMORY;
    if (node != NULL)
        *node = node_ref(match.device, match.inode);
    return B_OK;
}

status_t BQuery::GetNextEntry(BEntry* entry, bool traverse) {
    if (entry == NULL)
        return B_BAD_VALUE;
    if (!fetched)
        return B_NO_INIT;
    entry_ref ref;
    // This advances the same position as GetNextRef, so mixed calls continue one another and
    // skipped entries are used up.
    while (GetNextRef(&ref) == B_OK) {
        if (entry->SetTo(&ref, traverse) == B_OK && entry->Exists())
            return B_OK;
    }
    // The entry may still hold the last candidate that was rejected; unsetting it keeps the caller
    // from using that.
    entry->Unset();
    return B_ENTRY_NOT_FOUND;
}

// Goes back over the list Fetch stored without running the query again; live updates do not alter
// that list.
status_t BQuery::Rewind() {
    if (!fetched)
        return B_NO_INIT;
    nextResult = 0;
    return B_OK;
}

int32 BQuery::CountEntries() const {
    // The count covers all stored results, whatever the current position, including entries that
    // GetNextEntry would skip.
    return fetched ? static_cast<int32>(results.size()) : B_NO_INIT;
}

dev_t BQuery::TargetDevice() const {
    return hasVolume ? device : static_cast<dev_t>(B_NO_INIT);
}

status_t BQuery::CheckPredicate(const char* expression) {
    if (expression == NULL)
        return B_BAD_VALUE;
    std::unique_ptr<storage::QueryPredicate> parsed;
    // This is the parser Fetch uses, so both judge a text alike. The parsed form is discarded, and
    // every parse error becomes B_BAD_VALUE, as it does there.
    return storage::QueryPredicate::parse(expression, &parsed) == B_OK ? B_OK : B_BAD_VALUE;
}
