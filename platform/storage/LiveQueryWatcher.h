// The live queries of the process and the one thread that serves them all: it sleeps on the
// writers' commit announcements (see CommitSignal.h), so it wakes once a commit is visible,
// reads the change journal from the last sequence number each query has seen, tests each
// changed node against each query and sends the transitions to the query's target. A safety
// check every 2 s catches a commit whose announcement was lost.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "AttributeStore.h"
#include "BMessenger.h"
#include "QueryPredicate.h"
#include "SupportDefs.h"

namespace storage {

// The state a live query shares with the watcher thread.
struct LiveQuery {
    LiveQuery(std::unique_ptr<QueryPredicate> predicate, const BMessenger& target,
              const std::string& root, int64 seen, std::map<NodeKey, QueryMatch> matching);

    const std::unique_ptr<const QueryPredicate> predicate;
    const BMessenger target;
    const std::string root; // the root folder the query was fetched from
    const pid_t process;    // the process that fetched it

    std::mutex mutex;                       // held by the watcher while it serves the query
    bool stopped;                           // guarded by mutex
    int64 seen;                             // guarded by mutex: journal seq read up to
    std::map<NodeKey, QueryMatch> matching; // guarded by mutex: nodes reported as matching
};

// Adds a query to the watcher (starting its thread for the first one).
void startLiveQuery(const std::shared_ptr<LiveQuery>& query);
// Removes it; once this returns, no message is sent for it. The thread ends with the last one.
void stopLiveQuery(const std::shared_ptr<LiveQuery>& query);

// For tests: while paused the watcher reads nothing, so the journal can be trimmed past it.
void pauseLiveQueries(bool paused);

} // namespace storage
