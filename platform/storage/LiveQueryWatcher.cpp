// The watcher thread of the live queries: wakes on writes to the store's log (or a slow safety
// timer), reads the journal once for all queries and sends each query its transitions.
#include "LiveQueryWatcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AppDefs.h"
#include "BMessage.h"
#include "NodeMonitor.h"
#include "StorageSupport.h"

namespace storage {

namespace {

// Every commit appends to this file in the root folder (see AttributeStore.h).
const char kLogName[] = ".kessaly-attributes.db-wal";

// A missed wake-up (or a host without inotify) costs at most this long; the check is two small
// reads of one snapshot.
constexpr int kSafetyMilliseconds = 2000;
constexpr int kWithoutInotifyMilliseconds = 100;
// SQLite writes a commit's frames to the log before it publishes them in the shared index, so
// the reader woken by the write may not see the commit yet: look again a little later.
const int kRecheckMilliseconds[] = {2, 10, 50};
constexpr int kRechecks = sizeof(kRecheckMilliseconds) / sizeof(kRecheckMilliseconds[0]);
constexpr int32 kJournalChunk = 1000;
// Remote targets are asked to take a message for at most this long.
constexpr bigtime_t kSendTimeout = 2000000;

bool sameEntry(const QueryMatch& a, const QueryMatch& b) {
    return sameDevice(a.device, b.device) && a.directory == b.directory && a.inode == b.inode &&
           a.name == b.name;
}

// B_ENTRY_CREATED or B_ENTRY_REMOVED; only a created entry is named.
void sendUpdate(const BMessenger& target, int32 opcode, const QueryMatch& match) {
    BMessage message(B_QUERY_UPDATE);
    message.AddInt32("opcode", opcode);
    message.AddInt32("device", static_cast<int32>(deviceKey(match.device)));
    message.AddInt64("directory", static_cast<int64>(match.directory));
    message.AddInt64("node", static_cast<int64>(match.inode));
    if (opcode == B_ENTRY_CREATED)
        message.AddString("name", match.name.c_str());
    target.SendMessage(&message, NULL, kSendTimeout);
}

class Watcher {
public:
    // Never deleted: the thread may still run while the process exits.
    static Watcher& shared() {
        static Watcher* watcher = [] {
            Watcher* made = new Watcher;
            pthread_atfork([] { shared().beforeFork(); }, [] { shared().afterFork(false); },
                           [] { shared().afterFork(true); });
            return made;
        }();
        return *watcher;
    }

    void add(const std::shared_ptr<LiveQuery>& query) {
        std::lock_guard<std::mutex> life(lifecycle);
        {
            std::lock_guard<std::mutex> lock(mutex);
            queries.push_back(query);
        }
        if (thread == nullptr) {
            wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            thread.reset(new std::thread([this]() { run(); }));
        }
        wake();
    }

    void remove(const std::shared_ptr<LiveQuery>& query) {
        // A child made by fork() has the parent's query objects but serves none of them; the
        // parent's thread may even have held the query's lock at the fork.
        if (query->process != getpid())
            return;
        {
            std::lock_guard<std::mutex> life(lifecycle);
            bool last = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                queries.erase(std::remove(queries.begin(), queries.end(), query), queries.end());
                last = queries.empty();
                stopping = last;
            }
            if (last && thread != nullptr) {
                wake();
                thread->join();
                thread.reset();
                if (wakeFd >= 0)
                    close(wakeFd);
                wakeFd = -1;
                std::lock_guard<std::mutex> lock(mutex);
                stopping = false;
            }
        }
        // Waits for the thread to finish serving this query, if it is at it.
        std::lock_guard<std::mutex> lock(query->mutex);
        query->stopped = true;
    }

    void pause(bool paused) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            isPaused = paused;
        }
        std::lock_guard<std::mutex> life(lifecycle);
        wake();
    }

private:
    Watcher() {}

    // Around fork(): both locks are taken, so the child gets them in a known state; the child
    // has no watcher thread and starts with no live queries.
    void beforeFork() {
        lifecycle.lock();
        mutex.lock();
    }
    void afterFork(bool child) {
        if (child) {
            (void)thread.release(); // names the parent's thread: neither joined nor destroyed
            queries.clear();
            stopping = false;
            if (wakeFd >= 0)
                close(wakeFd);
            wakeFd = -1;
        }
        mutex.unlock();
        lifecycle.unlock();
    }

    // Called with lifecycle held, so wakeFd stays open meanwhile.
    void wake() {
        if (wakeFd >= 0) {
            uint64 one = 1;
            ssize_t written = write(wakeFd, &one, sizeof(one));
            (void)written;
        }
    }

    void run();
    void serve();
    status_t serveQuery(AttributeStore* store, LiveQuery& query,
                        const std::vector<std::pair<int64, NodeKey>>& changes, int64 oldest);
    status_t refreshAll(AttributeStore* store, LiveQuery& query);

    std::mutex lifecycle; // serialises starting and stopping the thread; taken before mutex
    std::unique_ptr<std::thread> thread; // guarded by lifecycle; NULL when not running
    int wakeFd = -1; // eventfd; guarded by lifecycle, and fixed while the thread runs

    std::mutex mutex;
    std::vector<std::shared_ptr<LiveQuery>> queries; // guarded by mutex
    bool stopping = false;                           // guarded by mutex
    bool isPaused = false;                           // guarded by mutex
};

void Watcher::run() {
    int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch = -1;
    std::string watchedRoot;
    int recheck = -1; // index into kRecheckMilliseconds, -1 when none is due
    bool due = true;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        std::string root;
        bool paused;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                break;
            paused = isPaused;
            if (!queries.empty())
                root = queries.front()->root;
        }
        if (notify >= 0 && root != watchedRoot) {
            if (watch >= 0)
                inotify_rm_watch(notify, watch);
            watch = root.empty()
                        ? -1
                        : inotify_add_watch(notify, root.c_str(),
                                            IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
            watchedRoot = root;
        }
        if (due && !paused)
            serve();

        struct pollfd fds[2] = {{notify, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int timeout = recheck >= 0 ? kRecheckMilliseconds[recheck]
                      : watch >= 0 ? kSafetyMilliseconds
                                   : kWithoutInotifyMilliseconds;
        int ready = poll(fds, 2, timeout);
        due = false;
        if (ready == 0) {
            due = true;
            if (recheck >= 0 && ++recheck >= kRechecks)
                recheck = -1;
            continue;
        }
        if (ready < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64 count;
            ssize_t got = read(wakeFd, &count, sizeof(count));
            (void)got;
            due = true;
        }
        if (fds[0].revents & POLLIN) {
            ssize_t length;
            while ((length = read(notify, buffer, sizeof(buffer))) > 0) {
                for (char* p = buffer; p < buffer + length;) {
                    struct inotify_event* event = reinterpret_cast<struct inotify_event*>(p);
                    if (event->len > 0 && strcmp(event->name, kLogName) == 0) {
                        due = true;
                        recheck = 0;
                    }
                    if (event->mask & IN_Q_OVERFLOW) {
                        due = true;
                        recheck = 0;
                    }
                    p += sizeof(struct inotify_event) + event->len;
                }
            }
        }
    }
    if (notify >= 0)
        close(notify);
}

void Watcher::serve() {
    std::vector<std::shared_ptr<LiveQuery>> current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = queries;
    }
    if (current.empty())
        return;
    AttributeStore* store = AttributeStore::forCurrentThread();
    if (store == NULL)
        return;
    // Journal bounds, rows and the nodes' states all from one snapshot.
    AttributeStore::ReadTransaction snapshot(store);
    if (snapshot.InitCheck() != B_OK)
        return;
    int64 oldest = 0;
    int64 newest = 0;
    if (store->journalBounds(&oldest, &newest) != B_OK)
        return;

    int64 from = INT64_MAX;
    bool due = false;
    for (const std::shared_ptr<LiveQuery>& query : current) {
        std::lock_guard<std::mutex> lock(query->mutex);
        if (query->stopped || query->seen >= newest || query->root != store->root())
            continue;
        due = true;
        if (query->seen >= oldest - 1)
            from = std::min(from, query->seen);
    }
    if (!due)
        return;

    // Each changed node once, at its latest change, in the order of those changes.
    std::vector<std::pair<int64, NodeKey>> changes;
    if (from < newest) {
        std::unordered_map<NodeKey, int64> latest;
        std::vector<JournalRecord> rows;
        int64 after = from;
        for (;;) {
            if (store->journalSince(after, kJournalChunk, &rows) != B_OK)
                return;
            for (const JournalRecord& row : rows)
                latest[row.key] = row.seq;
            if (rows.size() < static_cast<size_t>(kJournalChunk))
                break;
            after = rows.back().seq;
        }
        changes.reserve(latest.size());
        for (const auto& [key, seq] : latest)
            changes.push_back({seq, key});
        std::sort(changes.begin(), changes.end());
    }

    for (const std::shared_ptr<LiveQuery>& query : current) {
        std::lock_guard<std::mutex> lock(query->mutex);
        if (query->stopped || query->seen >= newest || query->root != store->root())
            continue;
        // On failure seen stays, so the next wake-up tries again; transitions already sent
        // are in matching and are not repeated.
        if (serveQuery(store, *query, changes, oldest) == B_OK)
            query->seen = newest;
    }
}

status_t Watcher::serveQuery(AttributeStore* store, LiveQuery& query,
                             const std::vector<std::pair<int64, NodeKey>>& changes, int64 oldest) {
    if (query.seen < oldest - 1)
        return refreshAll(store, query); // the journal was trimmed past this query
    QueryPredicate::NodeTest test(*query.predicate, store);
    if (test.InitCheck() != B_OK)
        return test.InitCheck();
    for (const auto& [seq, key] : changes) {
        if (seq <= query.seen)
            continue;
        bool matches = false;
        QueryMatch match;
        status_t status = test.test(key, &matches, &match);
        if (status != B_OK)
            return status;
        auto reported = query.matching.find(key);
        if (matches) {
            if (reported == query.matching.end()) {
                sendUpdate(query.target, B_ENTRY_CREATED, match);
                query.matching.emplace(key, match);
            } else if (!sameEntry(reported->second, match)) {
                sendUpdate(query.target, B_ENTRY_REMOVED, reported->second);
                reported->second = match;
                sendUpdate(query.target, B_ENTRY_CREATED, match);
            }
        } else if (reported != query.matching.end()) {
            sendUpdate(query.target, B_ENTRY_REMOVED, reported->second);
            query.matching.erase(reported);
        }
    }
    return B_OK;
}

status_t Watcher::refreshAll(AttributeStore* store, LiveQuery& query) {
    std::vector<QueryMatch> found;
    status_t status = query.predicate->findAll(store, &found);
    if (status != B_OK)
        return status;
    std::map<NodeKey, QueryMatch> now;
    for (QueryMatch& match : found)
        now.emplace(match.key, std::move(match));
    for (const auto& [key, match] : query.matching) {
        auto still = now.find(key);
        if (still == now.end() || !sameEntry(still->second, match))
            sendUpdate(query.target, B_ENTRY_REMOVED, match);
    }
    for (const auto& [key, match] : now) {
        auto before = query.matching.find(key);
        if (before == query.matching.end() || !sameEntry(before->second, match))
            sendUpdate(query.target, B_ENTRY_CREATED, match);
    }
    query.matching = std::move(now);
    return B_OK;
}

} // namespace

LiveQuery::LiveQuery(std::unique_ptr<QueryPredicate> livePredicate, const BMessenger& liveTarget,
                     const std::string& liveRoot, int64 seenUpTo,
                     std::map<NodeKey, QueryMatch> reported)
    : predicate(std::move(livePredicate)), target(liveTarget), root(liveRoot), process(getpid()),
      stopped(false), seen(seenUpTo), matching(std::move(reported)) {}

void startLiveQuery(const std::shared_ptr<LiveQuery>& query) {
    Watcher::shared().add(query);
}

void stopLiveQuery(const std::shared_ptr<LiveQuery>& query) {
    Watcher::shared().remove(query);
}

void pauseLiveQueries(bool paused) {
    Watcher::shared().pause(paused);
}

} // namespace storage
