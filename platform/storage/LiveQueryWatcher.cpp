// The watcher thread of the live queries: wakes on the writers' commit announcements (or a slow
// safety timer), reads the journal once for all queries and sends each query its transitions.
#include "LiveQueryWatcher.h"

#include <algorithm>
#include <cassert>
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
#include "CommitSignal.h"
#include "NodeMonitor.h"
#include "StorageSupport.h"

namespace storage {

namespace {

// A missed announcement (a writer killed between its commit and the announcement, or a host
// without inotify) costs at most this long; the check is two small reads of one snapshot.
constexpr int kSafetyMilliseconds = 2000;
constexpr int kWithoutInotifyMilliseconds = 100;
// When serving fails (the store busy, say), the next attempt comes after this long rather than
// at the next announcement, which may never come.
constexpr int kRetryMilliseconds = 10;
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
            // Their statements belong to the parent's connections: never touched here.
            for (auto& entry : tests)
                (void)entry.second.release();
            tests.clear();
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
    // Sleeps until an announcement, a wake-up or the time-out; true when serving is due.
    bool sleep(int notify, int timeout);
    // False when not every query could be served (they are then served again later).
    bool serve();
    // Each node the journal shows changed after from once, at its latest change, in the order
    // of those changes.
    status_t changedNodes(AttributeStore* store, int64 from,
                          std::vector<std::pair<int64, NodeKey>>* changes);
    status_t serveQuery(AttributeStore* store, const std::shared_ptr<LiveQuery>& query,
                        const std::vector<std::pair<int64, NodeKey>>& changes, int64 oldest);
    // The query's per-node test, prepared once on the store's snapshot connection and kept
    // while that connection lasts.
    QueryPredicate::NodeTest* testFor(AttributeStore* store,
                                      const std::shared_ptr<LiveQuery>& query);
    status_t refreshAll(AttributeStore* store, LiveQuery& query);

    std::mutex lifecycle; // serialises starting and stopping the thread; taken before mutex
    std::unique_ptr<std::thread> thread; // guarded by lifecycle; NULL when not running
    int wakeFd = -1; // eventfd; guarded by lifecycle, and fixed while the thread runs

    std::mutex mutex;
    std::vector<std::shared_ptr<LiveQuery>> queries; // guarded by mutex
    // The watcher thread's own: its statements are used and finalized there only.
    std::map<std::shared_ptr<LiveQuery>, std::unique_ptr<QueryPredicate::NodeTest>> tests;
    bool stopping = false; // guarded by mutex
    bool isPaused = false; // guarded by mutex
};

// The inotify watches on one root's announcement file, and on the root folder for the file
// being made or replaced (each time, the file is watched anew).
struct SignalWatch {
    int notify = -1;
    std::string root;
    std::string leaf; // the file's name in the root folder
    int folder = -1;
    int file = -1;

    // True when the watches changed, so an announcement may have been missed meanwhile.
    bool follow(const std::string& current) {
        if (notify < 0 || (current == root && file >= 0))
            return false;
        if (current != root) {
            for (int* watch : {&folder, &file}) {
                if (*watch >= 0)
                    inotify_rm_watch(notify, *watch);
                *watch = -1;
            }
            root = current;
            if (root.empty())
                return true;
            folder = inotify_add_watch(notify, root.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        }
        if (root.empty())
            return false;
        std::string path = commitSignalPath(root);
        leaf = path.substr(path.rfind('/') + 1);
        makeCommitSignal(root);
        file = inotify_add_watch(notify, path.c_str(), IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF);
        return true;
    }

    bool watching() const { return file >= 0; }

    // Reads the pending events; true when one announced a commit or changed the file.
    bool drain() {
        alignas(struct inotify_event) char buffer[4096];
        bool announced = false;
        ssize_t length;
        while ((length = read(notify, buffer, sizeof(buffer))) > 0) {
            for (char* p = buffer; p < buffer + length;) {
                struct inotify_event* event = reinterpret_cast<struct inotify_event*>(p);
                if (event->wd == file && (event->mask & IN_MODIFY))
                    announced = true;
                if (event->wd == file &&
                    (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
                    // Watched anew at the next round, which serves too.
                    inotify_rm_watch(notify, file);
                    file = -1;
                    announced = true;
                }
                if (event->wd == folder && event->len > 0 && leaf == event->name) {
                    if (file >= 0)
                        inotify_rm_watch(notify, file);
                    file = -1;
                    announced = true;
                }
                if (event->mask & IN_Q_OVERFLOW)
                    announced = true;
                p += sizeof(struct inotify_event) + event->len;
            }
        }
        return announced;
    }
};

void Watcher::run() {
    SignalWatch signal;
    signal.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    bool due = true;
    bool retry = false;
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
        // Watch first, then serve, so that no commit falls between the two unseen.
        if (signal.follow(root))
            due = true;
        if (due && !paused)
            retry = !serve();
        int timeout = retry               ? kRetryMilliseconds
                      : signal.watching() ? kSafetyMilliseconds
                                          : kWithoutInotifyMilliseconds;
        bool woken = sleep(signal.notify, timeout);
        bool announced = signal.drain();
        due = woken || announced;
    }
    tests.clear();
    if (signal.notify >= 0)
        close(signal.notify);
}

bool Watcher::sleep(int notify, int timeout) {
    struct pollfd fds[2] = {{notify, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = poll(fds, 2, timeout);
    if (ready == 0)
        return true; // the safety check, or a retry
    if (ready < 0)
        return false;
    bool woken = false;
    if (fds[1].revents & POLLIN) {
        uint64 count;
        ssize_t got = read(wakeFd, &count, sizeof(count));
        (void)got;
        woken = true;
    }
    return woken;
}

bool Watcher::serve() {
    std::vector<std::shared_ptr<LiveQuery>> current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = queries;
    }
    // Per-node tests of queries that went are dropped here, on their thread.
    for (auto entry = tests.begin(); entry != tests.end();) {
        if (std::find(current.begin(), current.end(), entry->first) == current.end())
            entry = tests.erase(entry);
        else
            ++entry;
    }
    if (current.empty())
        return true;
    AttributeStore* store = AttributeStore::forCurrentThread();
    if (store == NULL)
        return false;
    // Each serve reads a few rows right after a commit: a map of the file would be dropped
    // and made again every time.
    store->setSnapshotMapping(false);
    // Journal bounds, rows and the nodes' states all from one snapshot.
    AttributeStore::ReadTransaction snapshot(store);
    if (snapshot.InitCheck() != B_OK)
        return false;
    int64 oldest = 0;
    int64 newest = 0;
    if (store->journalBounds(&oldest, &newest) != B_OK)
        return false;

    // The queries that have not seen the newest commit, and where the first of them stopped.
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
        return true;

    std::vector<std::pair<int64, NodeKey>> changes;
    if (from < newest && changedNodes(store, from, &changes) != B_OK)
        return false;

    // Each query is tested on the changes it has not seen.
    bool served = true;
    for (const std::shared_ptr<LiveQuery>& query : current) {
        std::lock_guard<std::mutex> lock(query->mutex);
        if (query->stopped || query->seen >= newest || query->root != store->root())
            continue;
        // On failure seen stays, so the retry tries again; transitions already sent are in
        // matching and are not repeated.
        if (serveQuery(store, query, changes, oldest) == B_OK)
            query->seen = newest;
        else
            served = false;
    }
    return served;
}

QueryPredicate::NodeTest* Watcher::testFor(AttributeStore* store,
                                           const std::shared_ptr<LiveQuery>& query) {
    std::unique_ptr<QueryPredicate::NodeTest>& test = tests[query];
    if (test == nullptr || !test->readsFrom(store))
        test.reset(new QueryPredicate::NodeTest(*query->predicate, store));
    return test.get();
}

status_t Watcher::changedNodes(AttributeStore* store, int64 from,
                               std::vector<std::pair<int64, NodeKey>>* changes) {
    std::unordered_map<NodeKey, int64> latest;
    std::vector<JournalRecord> rows;
    int64 after = from;
    for (;;) {
        status_t status = store->journalSince(after, kJournalChunk, &rows);
        if (status != B_OK)
            return status;
        for (const JournalRecord& row : rows) {
            // The store gives the rows after the last one read, oldest first.
            assert(row.seq > after);
            latest[row.key] = row.seq;
        }
        if (rows.size() < static_cast<size_t>(kJournalChunk))
            break;
        after = rows.back().seq;
    }
    changes->reserve(latest.size());
    for (const auto& [key, seq] : latest)
        changes->push_back({seq, key});
    std::sort(changes->begin(), changes->end());
    return B_OK;
}

status_t Watcher::serveQuery(AttributeStore* store, const std::shared_ptr<LiveQuery>& live,
                             const std::vector<std::pair<int64, NodeKey>>& changes, int64 oldest) {
    LiveQuery& query = *live;
    // serve() skips the queries that have seen everything.
    assert(!query.stopped);
    if (query.seen < oldest - 1)
        return refreshAll(store, query); // the journal was trimmed past this query
    QueryPredicate::NodeTest* test = testFor(store, live);
    if (test->InitCheck() != B_OK)
        return test->InitCheck();
    for (const auto& [seq, key] : changes) {
        if (seq <= query.seen)
            continue;
        bool matches = false;
        QueryMatch match;
        status_t status = test->test(key, &matches, &match);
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
