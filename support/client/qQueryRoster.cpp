// The live query roster: the result set of a live query, its updates, rescans and the pulse
// countdown.
#include "qQueryRoster.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "AppDefs.h"
#include "BEntry.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BPath.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "NodeMonitor.h"
#include "sString.h"

// Holds query results as two index-matched lists plus a map from node to stored entry, and keeps
// the three in step. Messages enter through DispatchMessage, which sends query updates to the add
// and remove methods one entry at a time, while code 0 and pulses can lead to rescan, which
// empties the set and refills it. Both routes add through addQueryItem, so duplicates are dropped
// in one place. The methods that change the set assume the looper is already locked; the public
// accessors take the lock themselves.
qQueryRoster::qQueryRoster(uint64 interval)
    : BLooper("qQueryRoster", B_NORMAL_PRIORITY, 100), pulseCountdown(0), rescanInterval(interval),
      queryString(NULL), entryRefs(20), nodeRefs(20) {
    Run();
}

qQueryRoster::~qQueryRoster() {
    delete[] queryString;
    // Quit has reported and freed every entry; anything left is only freed.
    for (int32 index = 0; index < entryRefs.CountItems(); index++) {
        delete static_cast<entry_ref*>(entryRefs.ItemAt(index));
        delete static_cast<node_ref*>(nodeRefs.ItemAt(index));
    }
}

void qQueryRoster::DispatchMessage(BMessage* message, BHandler* handler) {
    switch (message->what) {
    case 0:
        rescan();
        break;
    case B_QUERY_UPDATE:
        handleQueryUpdate(message);
        break;
    case B_PULSE:
        handlePulse();
        break;
    default:
        BLooper::DispatchMessage(message, handler);
        break;
    }
}

void qQueryRoster::handleQueryUpdate(BMessage* message) {
    int32 opcode;
    int32 device;
    int64 node;
    // An update lacking any of these three fields is dropped whole. Directory and name are read
    // later, because only a created entry needs them.
    if (message->FindInt32("opcode", &opcode) != B_OK ||
        message->FindInt32("device", &device) != B_OK || message->FindInt64("node", &node) != B_OK)
        return;
    node_ref nodeRef(static_cast<dev_t>(device), static_cast<ino_t>(node));
    if (opcode == B_ENTRY_CREATED) {
        int64 directory;
        const char* name;
        if (message->FindInt64("directory", &directory) != B_OK ||
            message->FindString("name", &name) != B_OK)
            return;
        entry_ref ref(static_cast<dev_t>(device), static_cast<ino_t>(directory), name);
        addQueryItem(&ref, &nodeRef);
    } else if (opcode == B_ENTRY_REMOVED) {
        removeQueryItem(&nodeRef);
    }
}

void qQueryRoster::handlePulse() {
    // With an interval of 3, the first pulse rescans and sets the countdown to 3, the next three
    // bring it to 0, and the fifth rescans again.
    if (pulseCountdown == 0) {
        if (rescanInterval != 0) {
            rescan();
            pulseCountdown = static_cast<uint32>(rescanInterval);
        }
    } else {
        pulseCountdown--;
    }
}

void qQueryRoster::Quit() {
    if (!Lock())
        return;
    query.Clear();
    // The hooks must run here and not in the destructor: by then the subclass part is gone and its
    // overrides would no longer be reached.
    removeItems();
    // This deletes the object, so no member may be touched afterwards.
    BLooper::Quit();
}

void qQueryRoster::setQuery(BQuery* liveQuery) {
    if (queryString != NULL)
        liveQuery->SetPredicate(queryString);
}

bool qQueryRoster::addEntryReference(const entry_ref*) {
    return true;
}

bool qQueryRoster::removeEntryReference(const entry_ref*) {
    return true;
}

void qQueryRoster::rescan() {
    assert(IsLocked());
    // A fetched query must be cleared before it accepts a new volume, predicate and target. The
    // set is emptied as well, so a failure further down leaves it empty, not stale.
    query.Clear();
    removeItems();
    BVolumeRoster volumes;
    BVolume bootVolume;
    if (volumes.GetBootVolume(&bootVolume) != B_OK)
        return;
    query.SetVolume(&bootVolume);
    setQuery(&query);
    // The target has to be set before Fetch, since that is what makes the query live.
    if (query.SetTarget(BMessenger(this)) != B_OK || query.Fetch() != B_OK)
        return;
    // The results with their nodes as the query found them: no second look at each file.
    entry_ref ref;
    node_ref node;
    while (query.GetNextRef(&ref, &node) == B_OK)
        addQueryItem(&ref, &node);
}

entry_ref* qQueryRoster::GetQueryItem(uint32 index) {
    if (!Lock())
        return NULL;
    entry_ref* ref = static_cast<entry_ref*>(entryRefs.ItemAt(static_cast<int32>(index)));
    Unlock();
    return ref;
}

uint32 qQueryRoster::CountQueryItems() {
    if (!Lock())
        return 0;
    uint32 count = static_cast<uint32>(entryRefs.CountItems());
    Unlock();
    return count;
}

void qQueryRoster::SetQueryString(const char* predicate) {
    if (!Lock())
        return;
    delete[] queryString;
    queryString = sString::duplicateString(predicate);
    Unlock();
}

void qQueryRoster::SetRescanIntervall(uint64 n) {
    if (!Lock())
        return;
    rescanInterval = n;
    // Unlike after construction, the first rescan now waits: with n = 2, two pulses count down and
    // the third rescans.
    pulseCountdown = static_cast<uint32>(n);
    Unlock();
}

void qQueryRoster::Rescan() {
    // The cast selects the overload that takes a message code; a bare 0 could also be read as a
    // null message pointer.
    PostMessage(static_cast<uint32>(0));
}

void qQueryRoster::SynchronusRescan() {
    if (!Lock())
        return;
    rescan();
    Unlock();
}

bool qQueryRoster::addQueryItem(const entry_ref* ref, const node_ref* node) {
    assert(IsLocked());
    if (ref == NULL || node == NULL)
        return false;
    // A second name for a held node, such as a hard link, is ignored, and the entry stored first
    // stays.
    if (heldNodes.count(*node) != 0)
        return true;
    entry_ref* storedRef = new entry_ref(*ref);
    node_ref* storedNode = new node_ref(*node);
    entryRefs.AddItem(storedRef);
    nodeRefs.AddItem(storedNode);
    heldNodes.emplace(*storedNode, storedRef);
    assert(itemsAgree());
    // The hook runs last, when all three records already hold the entry; a false result does not
    // undo the addition.
    return addEntryReference(storedRef);
}

bool qQueryRoster::removeQueryItem(uint32 index) {
    assert(IsLocked());
    // This removal doubles as the range check: an index past the end yields NULL before anything
    // has changed.
    node_ref* node = static_cast<node_ref*>(nodeRefs.RemoveItem(static_cast<int32>(index)));
    if (node == NULL)
        return false;
    // The map is searched by the node's value, so this has to come before the node is freed.
    heldNodes.erase(*node);
    delete node;
    entry_ref* ref = static_cast<entry_ref*>(entryRefs.RemoveItem(static_cast<int32>(index)));
    assert(ref != NULL && itemsAgree());
    removeEntryReference(ref);
    delete ref;
    return true;
}

void qQueryRoster::removeQueryItem(const node_ref* node) {
    if (node == NULL)
        return;
    auto held = heldNodes.find(*node);
    if (held == heldNodes.end())
        return;
    // The list is searched for the stored pointer itself, so the address kept in the map must be
    // the very one in entryRefs.
    const int32 index = entryRefs.IndexOf(held->second);
    assert(index >= 0 && *static_cast<node_ref*>(nodeRefs.ItemAt(index)) == *node);
    removeQueryItem(static_cast<uint32>(index));
}

void qQueryRoster::removeItems() {
    assert(IsLocked());
    assert(itemsAgree());
    // The lists are emptied at once and the entries then reported first to last, so a large
    // set is not shifted down once per entry.
    std::vector<entry_ref*> refs;
    refs.reserve(static_cast<size_t>(entryRefs.CountItems()));
    for (int32 index = 0; index < entryRefs.CountItems(); index++) {
        refs.push_back(static_cast<entry_ref*>(entryRefs.ItemAt(index)));
        delete static_cast<node_ref*>(nodeRefs.ItemAt(index));
    }
    entryRefs.MakeEmpty();
    nodeRefs.MakeEmpty();
    heldNodes.clear();
    // The hooks see an already empty set: with three entries held, CountQueryItems gives 0 during
    // all three calls. Each entry is freed only after its hook returns.
    for (entry_ref* ref : refs) {
        removeEntryReference(ref);
        delete ref;
    }
}

bool qQueryRoster::itemsAgree() const {
    // Only the sizes are compared, so this catches a missed add or remove but not entries paired
    // with the wrong node.
    return entryRefs.CountItems() == nodeRefs.CountItems() &&
           heldNodes.size() == static_cast<size_t>(nodeRefs.CountItems());
}

void qQueryRoster::PrintToStream() {
    fprintf(stderr, "qQueryRoster\n");
    if (!Lock())
        return;
    int32 count = entryRefs.CountItems();
    for (int32 index = 0; index < count; index++) {
        BPath path(static_cast<entry_ref*>(entryRefs.ItemAt(index)));
        fprintf(stderr, "%s\n", path.InitCheck() == B_OK ? path.Path() : "");
    }
    Unlock();
    fprintf(stderr, "%" PRId64 " items\n", static_cast<int64>(count));
}
