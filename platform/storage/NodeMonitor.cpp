// Implements watch_node and stop_watching over inotify: one inotify instance and one thread per
// process turn the host's events on the watched nodes into B_NODE_MONITOR messages.
//
// Every watched node is held open by an O_PATH descriptor, so the watch stays on that very node
// and its current path can be asked after a rename. While a descriptor is open the host does not
// report the node's removal by itself, so a removal is seen another way: a file's link count
// drops to 0 (an IN_ATTRIB event), and a folder, which gets no event of its own, is checked
// whenever an entry of its parent folder is removed or replaced; the parent is watched for that
// ("guarded").
#include "NodeMonitor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AppDefs.h"
#include "AttributeStore.h"
#include "BHandler.h"
#include "BLooper.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "StorageSupport.h"
#include "entry_ref.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host queues both halves of a move in one rename call, so the second is missing only when
// a read fell between them; a first half still alone after this went to a folder nobody lists.
constexpr std::chrono::milliseconds kPairingTime(20);
// A remote target that does not take a message within this time loses it.
constexpr bigtime_t kRemoteSendTimeout = 2000000;
// How the attribute store's files in the root folder begin; AttributeStore::isStoreFile tells
// whether a folder is the root (that needs the environment, so only the caller's thread asks).
constexpr char kStoreFilePrefix[] = ".kessaly-attributes.db";

bool isStoreName(const std::string& name) {
    return name.compare(0, sizeof(kStoreFilePrefix) - 1, kStoreFilePrefix) == 0;
}

// Whom a watch reports to. looper and handler only identify a local target: they are never
// dereferenced, as the target may be gone.
struct Target {
    BMessenger messenger;
    const BLooper* looper = NULL;   // NULL for a remote target
    const BHandler* handler = NULL; // the looper itself when the looper is the target
    team_id team = -1;              // identifies a remote target (its application)

    bool local() const { return looper != NULL; }
    bool operator==(const Target& other) const {
        return looper == other.looper && handler == other.handler &&
               (looper != NULL || team == other.team);
    }
};

// False for an invalid messenger.
bool targetOf(const BMessenger& messenger, Target* target) {
    BLooper* looper = NULL;
    target->handler = messenger.Target(&looper);
    target->looper = looper;
    target->team = messenger.Team();
    target->messenger = messenger;
    return looper != NULL || target->team >= 0;
}

struct Subscriber {
    Target target;
    uint32 flags;
};

struct Event {
    uint64 serial; // order of reading, so a held event is recognised
    int wd;
    uint32 mask;
    uint32 cookie;
    std::string name;
};

// One watched node (one inode) with all its subscribers. A folder may also be watched only as
// the guard of watched folders inside it.
struct Watch {
    int wd = -1;
    int fd = -1;   // O_PATH descriptor of the node
    node_ref node; // device as its low 32 bits, see keyOf
    bool folder = false;
    ino_t directory = 0; // the folder the node was last seen in (0: unknown)
    std::string name;    // its name there
    uint32 mask = 0;     // what the host reports
    std::vector<Subscriber> subscribers;
    // A folder some subscriber watches with B_WATCH_DIRECTORY: the inodes of its entries when
    // last seen, so a removal can name the node that went.
    bool listed = false;
    std::unordered_map<std::string, ino_t> entries;
    bool hidesStoreFiles = false; // the root folder: the store's own files are left out
    int guardedBy = -1;           // the parent folder's watch that reveals this folder's removal
    std::set<int> guarded;        // watched folders in this one
};

node_ref keyOf(dev_t device, ino_t inode) {
    return node_ref(static_cast<dev_t>(static_cast<uint32>(device)), inode);
}

std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

ino_t inodeAt(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// 1 when the host cannot tell: the node is taken to live on.
nlink_t linkCount(const Watch& watch) {
    struct stat st;
    return fstat(watch.fd, &st) == 0 ? st.st_nlink : 1;
}

ino_t entryInode(const Watch& folder, const std::string& name) {
    struct stat st;
    return fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
}

BMessage monitorMessage(int32 opcode, const Watch& watch) {
    BMessage message(B_NODE_MONITOR);
    message.AddInt32("opcode", opcode);
    message.AddInt32("device", static_cast<int32>(static_cast<uint32>(watch.node.device)));
    return message;
}

// ---- Finding a node_ref on the host ----

// An O_PATH descriptor of the entry (folder may be AT_FDCWD) if the entry is the node, else -1.
int openIfNode(int folder, const char* path, const node_ref& node, struct stat* st) {
    int fd = openat(folder, path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) == 0 && st->st_ino == node.node &&
        storage::sameDevice(st->st_dev, node.device))
        return fd;
    close(fd);
    return -1;
}

// The text columns of a query on the store's tables with the node's device (?1) and inode (?2)
// bound; no rows when the store cannot be opened.
std::vector<std::vector<std::string>> selectRows(const char* sql, const node_ref& node) {
    std::vector<std::vector<std::string>> rows;
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    sqlite3* database = store != NULL ? store->readConnection() : NULL;
    sqlite3_stmt* statement = NULL;
    if (database == NULL || sqlite3_prepare_v2(database, sql, -1, &statement, NULL) != SQLITE_OK)
        return rows;
    sqlite3_bind_int64(statement, 1, storage::deviceKey(node.device));
    if (sqlite3_bind_parameter_count(statement) >= 2)
        sqlite3_bind_int64(statement, 2, static_cast<int64>(node.node));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> columns;
        for (int i = 0; i < sqlite3_column_count(statement); i++) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            columns.push_back(text != NULL ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(columns));
    }
    sqlite3_finalize(statement);
    return rows;
}

// The steps of findNode: each gives the node as an O_PATH descriptor with its stat data and a
// path, or -1.

// A folder the kit has seen.
int openKnownFolder(const node_ref& node, struct stat* st, std::string* path) {
    entry_ref self(node.device, node.node, ".");
    if (storage::pathOfRef(&self, path) != B_OK)
        return -1;
    return openIfNode(AT_FDCWD, path->c_str(), node, st);
}

// A node this process holds open.
int openHeldNode(const node_ref& node, struct stat* st, std::string* path) {
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == NULL)
        return -1;
    int fd = -1;
    while (struct dirent* entry = readdir(descriptors)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        int descriptor = atoi(entry->d_name);
        if (descriptor == dirfd(descriptors) || fstat(descriptor, st) != 0 ||
            st->st_ino != node.node || !storage::sameDevice(st->st_dev, node.device))
            continue;
        *path = storage::pathOfDescriptor(descriptor);
        if (!path->empty() && (fd = openIfNode(AT_FDCWD, path->c_str(), node, st)) >= 0)
            break;
    }
    closedir(descriptors);
    return fd;
}

// A node whose attributes the store keeps, at the entry recorded for it (no search).
int openRecordedNode(const node_ref& node, struct stat* st, std::string* path) {
    for (const std::vector<std::string>& row :
         selectRows("SELECT directory, name FROM nodes WHERE device = ?1 AND inode = ?2", node)) {
        entry_ref ref(node.device, static_cast<ino_t>(strtoll(row[0].c_str(), NULL, 10)),
                      row[1].c_str());
        int fd = -1;
        if (storage::pathOfRef(&ref, path) == B_OK &&
            (fd = openIfNode(AT_FDCWD, path->c_str(), node, st)) >= 0)
            return fd;
    }
    return -1;
}

// An entry found by inode number in the root folder, a folder the store records or a folder
// this process came across, each searched once.
int openSearchedNode(const node_ref& node, struct stat* st, std::string* path) {
    std::vector<std::string> folders = {storage::rootPath()};
    for (const std::vector<std::string>& row :
         selectRows("SELECT path FROM directories WHERE device = ?1", node))
        folders.push_back(row[0]);
    for (const std::string& folder : storage::foldersSeen(node.device))
        folders.push_back(folder);
    std::set<std::string> searched;
    for (const std::string& folder : folders) {
        if (!searched.insert(folder).second)
            continue;
        DIR* listing = opendir(folder.c_str());
        if (listing == NULL)
            continue;
        int fd = -1;
        while (struct dirent* entry = readdir(listing)) {
            if (entry->d_ino != node.node || strcmp(entry->d_name, ".") == 0 ||
                strcmp(entry->d_name, "..") == 0)
                continue;
            if ((fd = openIfNode(dirfd(listing), entry->d_name, node, st)) >= 0) {
                *path = storage::joinPath(folder, entry->d_name);
                break;
            }
        }
        closedir(listing);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// The node as an O_PATH descriptor with its stat data and a path, by the steps above in turn
// (cheapest first).
status_t findNode(const node_ref& node, int* fd, struct stat* st, std::string* path) {
    for (auto step : {openKnownFolder, openHeldNode, openRecordedNode, openSearchedNode}) {
        if ((*fd = step(node, st, path)) >= 0)
            return B_OK;
    }
    return B_ENTRY_NOT_FOUND;
}

// ---- The watches ----

class Monitor {
public:
    // Never deleted: its thread runs until the process ends.
    static Monitor& shared() {
        static Monitor* monitor = new Monitor;
        return *monitor;
    }

    status_t watch(const node_ref& node, uint32 flags, const Target& target);
    // Drops the subscriptions of the node (NULL: of every node) whose target matches.
    template <typename Match> void stop(const node_ref* node, Match&& matches);

private:
    typedef std::vector<std::pair<Target, BMessage>> Outgoing;

    Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // A child made by fork() has no monitor thread: it starts with no watches of its own.
    static void beforeFork() { shared().mutex.lock(); }
    static void afterForkInParent() { shared().mutex.unlock(); }
    static void afterForkInChild();

    // The members below that touch watches are called with mutex held.
    status_t start();
    void run(int descriptor);
    bool process(std::deque<Event>& events, uint64 forced);
    void handle(const Event& event);
    void entryEvent(int wd, const Event& event);
    void handleMove(const Event& from, const Event* to);
    void entryRemoved(Watch& folder, const std::string& name);
    void entryArrived(Watch& folder, const std::string& name);
    void forgetReplaced(Watch& folder, const std::string& name, ino_t node);
    void statChanged(const Watch& watch);
    void moved(int wd);
    void nodeGone(int wd);
    void checkGuarded(int wd);
    void resynchronize();

    int watchFor(int fd, const struct stat& st, const std::string& path);
    void update(int wd);
    void erase(int wd);
    void guard(int wd);
    void unguard(int wd);
    void listEntries(Watch& folder);
    template <typename Match> void removeSubscribers(const node_ref* node, Match&& matches);
    void dropDeadTargets();

    std::vector<Target> recipients(const Watch& watch, uint32 flag) const;
    void send(const std::vector<Target>& targets, BMessage& message);
    void sendRemote(Outgoing& outgoing);

    std::mutex mutex;
    int notify = -1;                // guarded by mutex: the inotify instance, made on first use
    std::map<int, Watch> watches;   // guarded by mutex: by watch descriptor
    std::map<node_ref, int> byNode; // guarded by mutex: the watch descriptor of each node
    std::vector<Target> dead;       // guarded by mutex: targets found gone, dropped between events
    Outgoing remote;                // guarded by mutex: messages for remote targets, sent unlocked
};

Monitor::Monitor() {
    pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
}

void Monitor::afterForkInChild() {
    Monitor& monitor = shared();
    for (auto& [wd, watch] : monitor.watches)
        close(watch.fd);
    monitor.watches.clear();
    monitor.byNode.clear();
    monitor.dead.clear();
    monitor.remote.clear();
    if (monitor.notify >= 0)
        close(monitor.notify);
    monitor.notify = -1;
    monitor.mutex.unlock();
}

status_t Monitor::start() {
    if (notify >= 0)
        return B_OK;
    int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return storage::statusFromErrno(errno);
    try {
        std::thread(&Monitor::run, this, descriptor).detach();
    } catch (const std::system_error&) {
        close(descriptor);
        return B_NO_MORE_THREADS;
    }
    notify = descriptor;
    return B_OK;
}

status_t Monitor::watch(const node_ref& node, uint32 flags, const Target& target) {
    int fd = -1;
    struct stat st;
    std::string path;
    status_t status = findNode(node, &fd, &st, &path);
    if (status != B_OK)
        return status;
    bool hidesStoreFiles =
        S_ISDIR(st.st_mode) && storage::AttributeStore::isStoreFile(path, kStoreFilePrefix);
    Outgoing outgoing;
    {
        std::lock_guard<std::mutex> lock(mutex);
        status = start();
        if (status != B_OK) {
            close(fd);
            return status;
        }
        int wd = watchFor(fd, st, path);
        if (wd < 0)
            return storage::statusFromErrno(errno);
        Watch& watched = watches[wd];
        watched.hidesStoreFiles = hidesStoreFiles;
        auto mine = std::find_if(watched.subscribers.begin(), watched.subscribers.end(),
                                 [&](const Subscriber& other) { return other.target == target; });
        if (mine != watched.subscribers.end())
            mine->flags = flags;
        else
            watched.subscribers.push_back({target, flags});
        update(wd);
        dropDeadTargets();
        outgoing.swap(remote);
    }
    sendRemote(outgoing);
    return B_OK;
}

template <typename Match> void Monitor::stop(const node_ref* node, Match&& matches) {
    Outgoing outgoing;
    {
        std::lock_guard<std::mutex> lock(mutex);
        removeSubscribers(node, matches);
        dropDeadTargets();
        outgoing.swap(remote);
    }
    sendRemote(outgoing);
}

template <typename Match> void Monitor::removeSubscribers(const node_ref* node, Match&& matches) {
    std::vector<int> changed;
    for (auto& [wd, watch] : watches) {
        if (node != NULL && watch.node != keyOf(node->device, node->node))
            continue;
        auto gone = std::remove_if(
            watch.subscribers.begin(), watch.subscribers.end(),
            [&](const Subscriber& subscriber) { return matches(subscriber.target); });
        if (gone != watch.subscribers.end()) {
            watch.subscribers.erase(gone, watch.subscribers.end());
            changed.push_back(wd);
        }
    }
    for (int wd : changed)
        update(wd);
}

void Monitor::dropDeadTargets() {
    while (!dead.empty()) {
        Target target = dead.back();
        dead.pop_back();
        removeSubscribers(NULL, [&](const Target& other) { return other == target; });
    }
}

// The watch of the node fd names (taking over fd), made if needed; -1 with errno set when the
// host refuses.
int Monitor::watchFor(int fd, const struct stat& st, const std::string& path) {
    node_ref key = keyOf(st.st_dev, st.st_ino);
    auto known = byNode.find(key);
    if (known != byNode.end()) {
        close(fd);
        return known->second;
    }
    // Through the descriptor, so the watch lands on this very node even if the entry changed.
    uint32 mask = IN_MOVE_SELF | IN_DELETE_SELF | (S_ISDIR(st.st_mode) ? 0 : IN_ATTRIB);
    int wd = inotify_add_watch(notify, descriptorPath(fd).c_str(), mask);
    if (wd < 0 || watches.count(wd) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return wd;
    }
    Watch& watch = watches[wd];
    watch.wd = wd;
    watch.fd = fd;
    watch.node = key;
    watch.folder = S_ISDIR(st.st_mode);
    watch.mask = mask;
    if (path != "/") {
        watch.directory = inodeAt(storage::parentOf(path));
        watch.name = storage::leafOf(path);
    }
    byNode[key] = wd;
    return wd;
}

// Fits the host's watch to the subscribers and guarded folders; ends a watch that serves none.
void Monitor::update(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end())
        return;
    Watch& watch = found->second;
    if (watch.subscribers.empty() && watch.guarded.empty()) {
        erase(wd);
        return;
    }
    uint32 flags = 0;
    for (const Subscriber& subscriber : watch.subscribers)
        flags |= subscriber.flags;
    bool listed = watch.folder && (flags & B_WATCH_DIRECTORY) != 0;
    uint32 mask = IN_MOVE_SELF | IN_DELETE_SELF;
    if (!watch.folder)
        mask |= IN_ATTRIB; // the link count tells a file's removal
    if (flags & B_WATCH_STAT)
        mask |= IN_ATTRIB | (watch.folder ? 0 : IN_CLOSE_WRITE);
    if (listed)
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (!watch.guarded.empty())
        mask |= IN_DELETE | IN_MOVED_TO;
    if (mask != watch.mask &&
        inotify_add_watch(notify, descriptorPath(watch.fd).c_str(), mask) >= 0)
        watch.mask = mask;
    // Listed after the host reports entries, so no entry falls between the two.
    if (listed && !watch.listed)
        listEntries(watch);
    else if (!listed)
        watch.entries.clear();
    watch.listed = listed;
    if (!watch.folder)
        return;
    if (watch.subscribers.empty())
        unguard(wd);
    else if (watch.guardedBy < 0)
        guard(wd); // last: it may find the folder gone and end this watch
}

void Monitor::erase(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end())
        return;
    Watch watch = std::move(found->second);
    watches.erase(found);
    byNode.erase(watch.node);
    inotify_rm_watch(notify, wd);
    close(watch.fd);
    for (int child : watch.guarded) {
        auto orphan = watches.find(child);
        if (orphan != watches.end())
            orphan->second.guardedBy = -1;
    }
    if (watch.guardedBy >= 0) {
        auto parent = watches.find(watch.guardedBy);
        if (parent != watches.end()) {
            parent->second.guarded.erase(wd);
            update(watch.guardedBy);
        }
    }
}

// Watches the folder's parent for the removal of its entries, which may be this folder's.
void Monitor::guard(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end() || found->second.guardedBy >= 0)
        return;
    if (linkCount(found->second) == 0) {
        nodeGone(wd);
        return;
    }
    std::string path = storage::pathOfDescriptor(found->second.fd);
    if (path.empty() || path == "/")
        return;
    std::string parentPath = storage::parentOf(path);
    int parentFd = open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (parentFd < 0)
        return;
    if (fstat(parentFd, &st) != 0) {
        close(parentFd);
        return;
    }
    int parent = watchFor(parentFd, st, parentPath);
    if (parent < 0 || parent == wd)
        return;
    watches[parent].guarded.insert(wd);
    found->second.guardedBy = parent;
    update(parent);
    // It may have gone before its parent was watched.
    found = watches.find(wd);
    if (found != watches.end() && linkCount(found->second) == 0)
        nodeGone(wd);
}

void Monitor::unguard(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end() || found->second.guardedBy < 0)
        return;
    int parent = found->second.guardedBy;
    found->second.guardedBy = -1;
    auto holder = watches.find(parent);
    if (holder != watches.end()) {
        holder->second.guarded.erase(wd);
        update(parent);
    }
}

void Monitor::listEntries(Watch& folder) {
    folder.entries.clear();
    int fd = openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* listing = fdopendir(fd);
    if (listing == NULL) {
        close(fd);
        return;
    }
    while (struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || (folder.hidesStoreFiles && isStoreName(name)))
            continue;
        ino_t node = entryInode(folder, name);
        if (node != 0)
            folder.entries[name] = node;
    }
    closedir(listing);
}

// ---- Events ----

void Monitor::run(int descriptor) {
    alignas(struct inotify_event) char buffer[16384];
    std::deque<Event> events;
    uint64 serial = 0;
    uint64 held = 0; // serial of the first half of a move waiting for its second (0: none)
    Clock::time_point heldSince;
    for (;;) {
        // Sleep until events come, or until a held first half of a move has waited enough.
        int timeout = -1;
        if (held != 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                heldSince + kPairingTime - Clock::now());
            timeout = static_cast<int>(std::max<int64>(0, left.count() + 1));
        }
        struct pollfd ready = {descriptor, POLLIN, 0};
        int count = poll(&ready, 1, timeout);
        if (count < 0 && errno != EINTR)
            return;
        // Queue every event the host has, numbered in order.
        while (count > 0) {
            ssize_t length = read(descriptor, buffer, sizeof(buffer));
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (char* next = buffer; next < buffer + length;) {
                const struct inotify_event* event = reinterpret_cast<struct inotify_event*>(next);
                events.push_back({++serial, event->wd, event->mask, event->cookie,
                                  event->len > 0 ? std::string(event->name) : std::string()});
                next += sizeof(struct inotify_event) + event->len;
            }
        }
        // Handle them under the lock; a first half of a move may stay held for its second.
        bool expired = held != 0 && Clock::now() >= heldSince + kPairingTime;
        Outgoing outgoing;
        bool holding;
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = process(events, expired ? held : 0);
            outgoing.swap(remote);
        }
        if (!holding) {
            held = 0;
        } else if (events.front().serial != held) {
            held = events.front().serial;
            heldSince = Clock::now();
        }
        // Messages to other processes go out without the lock.
        sendRemote(outgoing);
    }
}

// Handles the events in order. True when it stopped at the first half of a move whose second
// half has not been read yet (unless that event is the forced one, which then counts as a
// move out of the listed folders).
bool Monitor::process(std::deque<Event>& events, uint64 forced) {
    while (!events.empty()) {
        const Event& front = events.front();
        auto source = watches.find(front.wd);
        if ((front.mask & IN_MOVED_FROM) != 0 && source != watches.end() && source->second.listed) {
            auto second = std::find_if(events.begin() + 1, events.end(), [&](const Event& event) {
                return (event.mask & IN_MOVED_TO) != 0 && event.cookie == front.cookie;
            });
            if (second == events.end() && front.serial != forced)
                return true;
            Event from = front;
            if (second != events.end()) {
                Event to = *second;
                events.erase(second);
                events.pop_front();
                handleMove(from, &to);
            } else {
                events.pop_front();
                handleMove(from, NULL);
            }
        } else {
            Event event = std::move(events.front());
            events.pop_front();
            handle(event);
        }
        dropDeadTargets();
    }
    return false;
}

void Monitor::handle(const Event& event) {
    if (event.wd < 0) {
        if (event.mask & IN_Q_OVERFLOW)
            resynchronize();
        return;
    }
    auto found = watches.find(event.wd);
    if (found == watches.end())
        return; // a watch that ended before all its events were read
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
        nodeGone(event.wd);
        return;
    }
    if (!event.name.empty()) {
        entryEvent(event.wd, event);
        return;
    }
    Watch& watch = found->second;
    if (event.mask & IN_CLOSE_WRITE)
        statChanged(watch);
    if (event.mask & IN_ATTRIB) {
        if (linkCount(watch) == 0) {
            // Deleted, or replaced by a rename: the last link went.
            nodeGone(event.wd);
            return;
        }
        statChanged(watch);
    }
    if (event.mask & IN_MOVE_SELF)
        moved(event.wd);
}

void Monitor::entryEvent(int wd, const Event& event) {
    if ((event.mask & IN_ISDIR) && (event.mask & (IN_DELETE | IN_MOVED_TO)))
        checkGuarded(wd);
    auto found = watches.find(wd);
    if (found == watches.end() || !found->second.listed)
        return;
    Watch& folder = found->second;
    if (folder.hidesStoreFiles && isStoreName(event.name))
        return;
    if (event.mask & (IN_CREATE | IN_MOVED_TO))
        entryArrived(folder, event.name);
    else if (event.mask & (IN_DELETE | IN_MOVED_FROM))
        entryRemoved(folder, event.name);
}

void Monitor::handleMove(const Event& from, const Event* to) {
    auto source = watches.find(from.wd);
    auto destination = to != NULL ? watches.find(to->wd) : watches.end();
    if (source == watches.end() || destination == watches.end() || !destination->second.listed ||
        (source->second.hidesStoreFiles && isStoreName(from.name)) ||
        (destination->second.hidesStoreFiles && isStoreName(to->name))) {
        // Out of the listed folders (into one, the other half is a plain arrival).
        handle(from);
        if (to != NULL)
            handle(*to);
        return;
    }
    Watch& before = source->second;
    Watch& after = destination->second;
    ino_t node = entryInode(after, to->name);
    auto known = before.entries.find(from.name);
    if (known != before.entries.end()) {
        if (node == 0)
            node = known->second;
        before.entries.erase(known);
    }
    forgetReplaced(after, to->name, node);
    if (node != 0)
        after.entries[to->name] = node;

    BMessage message = monitorMessage(B_ENTRY_MOVED, after);
    message.AddInt64("from directory", static_cast<int64>(before.node.node));
    message.AddInt64("to directory", static_cast<int64>(after.node.node));
    message.AddInt64("node", static_cast<int64>(node));
    message.AddString("name", to->name.c_str());
    std::vector<Target> targets = recipients(before, B_WATCH_DIRECTORY);
    for (const Target& target : recipients(after, B_WATCH_DIRECTORY)) {
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    }
    send(targets, message);
    if (to->mask & IN_ISDIR)
        checkGuarded(to->wd); // a folder renamed over a watched, empty one
}

void Monitor::entryRemoved(Watch& folder, const std::string& name) {
    ino_t node = 0;
    auto known = folder.entries.find(name);
    if (known != folder.entries.end()) {
        node = known->second;
        folder.entries.erase(known);
    }
    BMessage message = monitorMessage(B_ENTRY_REMOVED, folder);
    message.AddInt64("directory", static_cast<int64>(folder.node.node));
    message.AddInt64("node", static_cast<int64>(node));
    send(recipients(folder, B_WATCH_DIRECTORY), message);
}

void Monitor::entryArrived(Watch& folder, const std::string& name) {
    ino_t node = entryInode(folder, name);
    forgetReplaced(folder, name, node);
    if (node != 0)
        folder.entries[name] = node;
    BMessage message = monitorMessage(B_ENTRY_CREATED, folder);
    message.AddInt64("directory", static_cast<int64>(folder.node.node));
    message.AddInt64("node", static_cast<int64>(node));
    message.AddString("name", name.c_str());
    send(recipients(folder, B_WATCH_DIRECTORY), message);
}

// An entry that node took the name of (a rename over it) is reported removed.
void Monitor::forgetReplaced(Watch& folder, const std::string& name, ino_t node) {
    auto previous = folder.entries.find(name);
    if (previous == folder.entries.end() || previous->second == node)
        return;
    BMessage message = monitorMessage(B_ENTRY_REMOVED, folder);
    message.AddInt64("directory", static_cast<int64>(folder.node.node));
    message.AddInt64("node", static_cast<int64>(previous->second));
    folder.entries.erase(previous);
    send(recipients(folder, B_WATCH_DIRECTORY), message);
}

void Monitor::statChanged(const Watch& watch) {
    std::vector<Target> targets = recipients(watch, B_WATCH_STAT);
    if (targets.empty())
        return;
    BMessage message = monitorMessage(B_STAT_CHANGED, watch);
    message.AddInt64("node", static_cast<int64>(watch.node.node));
    send(targets, message);
}

// The node itself was renamed or moved: its descriptor tells where to.
void Monitor::moved(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end())
        return;
    Watch& watch = found->second;
    if (linkCount(watch) == 0) {
        nodeGone(wd);
        return;
    }
    std::string path = storage::pathOfDescriptor(watch.fd);
    if (path.empty() || path == "/")
        return;
    ino_t directory = inodeAt(storage::parentOf(path));
    std::string name = storage::leafOf(path);
    if (directory == watch.directory && name == watch.name)
        return;
    BMessage message = monitorMessage(B_ENTRY_MOVED, watch);
    message.AddInt64("from directory", static_cast<int64>(watch.directory));
    message.AddInt64("to directory", static_cast<int64>(directory));
    message.AddInt64("node", static_cast<int64>(watch.node.node));
    message.AddString("name", name.c_str());
    bool otherFolder = directory != watch.directory;
    watch.directory = directory;
    watch.name = name;
    send(recipients(watch, B_WATCH_NAME), message);
    if (watch.folder && otherFolder && !watch.subscribers.empty()) {
        unguard(wd);
        guard(wd);
    }
}

// The node is gone: its watch ends, with a last report to those watching its name.
void Monitor::nodeGone(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end())
        return;
    Watch& watch = found->second;
    BMessage message = monitorMessage(B_ENTRY_REMOVED, watch);
    message.AddInt64("directory", static_cast<int64>(watch.directory));
    message.AddInt64("node", static_cast<int64>(watch.node.node));
    send(recipients(watch, B_WATCH_NAME), message);
    std::set<int> orphans = watch.guarded;
    erase(wd);
    // A removed folder is empty, so folders guarded by it went first or moved away.
    for (int child : orphans) {
        auto orphan = watches.find(child);
        if (orphan == watches.end())
            continue;
        if (linkCount(orphan->second) == 0)
            nodeGone(child);
        else
            update(child);
    }
}

void Monitor::checkGuarded(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end())
        return;
    std::vector<int> children(found->second.guarded.begin(), found->second.guarded.end());
    for (int child : children) {
        auto folder = watches.find(child);
        if (folder != watches.end() && linkCount(folder->second) == 0)
            nodeGone(child);
    }
}

// The host dropped events: every watch is compared with the nodes as they are now.
void Monitor::resynchronize() {
    std::vector<int> all;
    for (const auto& [wd, watch] : watches)
        all.push_back(wd);
    for (int wd : all) {
        auto found = watches.find(wd);
        if (found == watches.end())
            continue;
        if (linkCount(found->second) == 0) {
            nodeGone(wd);
            continue;
        }
        moved(wd);
        found = watches.find(wd);
        if (found == watches.end())
            continue;
        Watch& watch = found->second;
        statChanged(watch);
        if (!watch.listed)
            continue;
        // The reports below name the nodes as last seen and bring the entries up to date.
        std::unordered_map<std::string, ino_t> before = watch.entries;
        listEntries(watch);
        std::unordered_map<std::string, ino_t> now = std::move(watch.entries);
        watch.entries = before;
        for (const auto& [name, node] : before) {
            if (now.count(name) == 0)
                entryRemoved(watch, name);
        }
        for (const auto& [name, node] : now) {
            auto known = before.find(name);
            if (known == before.end() || known->second != node)
                entryArrived(watch, name);
        }
    }
}

// ---- Delivery ----

std::vector<Target> Monitor::recipients(const Watch& watch, uint32 flag) const {
    std::vector<Target> targets;
    for (const Subscriber& subscriber : watch.subscribers) {
        if (subscriber.flags & flag)
            targets.push_back(subscriber.target);
    }
    return targets;
}

// Local targets get the message at once, so none arrives once stop_watching has returned; a
// posting never blocks. Remote ones get it after the lock is released.
void Monitor::send(const std::vector<Target>& targets, BMessage& message) {
    for (const Target& target : targets) {
        if (!target.local()) {
            remote.emplace_back(target, message);
            continue;
        }
        status_t status = target.messenger.SendMessage(&message);
        if (status == B_BAD_PORT_ID || status == B_MISMATCHED_VALUES)
            dead.push_back(target);
    }
}

void Monitor::sendRemote(Outgoing& outgoing) {
    std::vector<Target> gone;
    for (auto& [target, message] : outgoing) {
        if (target.messenger.SendMessage(&message, NULL, kRemoteSendTimeout) == B_BAD_PORT_ID)
            gone.push_back(target);
    }
    if (gone.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex);
    dead.insert(dead.end(), gone.begin(), gone.end());
    dropDeadTargets();
}

} // namespace

status_t watch_node(const node_ref* node, uint32 flags, BMessenger target) {
    Target who;
    if (node == NULL || (flags & ~static_cast<uint32>(B_WATCH_ALL)) != 0 || !targetOf(target, &who))
        return B_BAD_VALUE;
    if (flags == B_STOP_WATCHING) {
        Monitor::shared().stop(node, [&](const Target& other) { return other == who; });
        return B_OK;
    }
    if (who.local() && !target.IsValid())
        return B_BAD_VALUE;
    return Monitor::shared().watch(*node, flags, who);
}

status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
                    const BLooper* looper) {
    status_t status = B_OK;
    BMessenger target(handler, looper, &status);
    if (status != B_OK)
        return status;
    return watch_node(node, flags, target);
}

status_t stop_watching(BMessenger target) {
    Target who;
    if (!targetOf(target, &who))
        return B_BAD_VALUE;
    Monitor::shared().stop(NULL, [&](const Target& other) { return other == who; });
    return B_OK;
}

status_t stop_watching(const BHandler* handler, const BLooper* looper) {
    const BHandler* object = handler != NULL ? handler : looper;
    if (object == NULL)
        return B_BAD_VALUE;
    Monitor::shared().stop(NULL, [&](const Target& other) {
        return other.local() && other.handler == object &&
               (looper == NULL || other.looper == looper);
    });
    return B_OK;
}
