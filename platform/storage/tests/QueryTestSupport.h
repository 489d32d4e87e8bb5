// Fixtures of the query and node monitor tests: a fresh boot volume per test, files with typed
// attributes, a looper that collects the messages it gets, and the helper program as a second
// process on the same volume.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "AttributeStore.h"
#include "BEntry.h"
#include "BFile.h"
#include "BLooper.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BNode.h"
#include "BQuery.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "NodeMonitor.h"
#include "QueryPredicate.h"
#include "TemporaryVolume.h"
#include "TypeConstants.h"
#include "entry_ref.h"
#include "node_ref.h"

extern char** environ;

namespace query_testing {

using storage_testing::TemporaryVolume;

// One attribute to write: a string (with its NUL), or raw bytes of a type.
struct Attribute {
    std::string name;
    type_code type;
    std::string bytes;
};

inline Attribute text(const std::string& name, const std::string& value) {
    return {name, B_STRING_TYPE, std::string(value.c_str(), value.size() + 1)};
}
inline Attribute mime(const std::string& value) {
    return {"BEOS:TYPE", B_MIME_STRING_TYPE, std::string(value.c_str(), value.size() + 1)};
}
template <typename T> Attribute number(const std::string& name, type_code type, T value) {
    return {name, type, std::string(reinterpret_cast<const char*>(&value), sizeof(value))};
}

inline bool writeAttributes(BNode& node, const std::vector<Attribute>& attributes) {
    for (const Attribute& attribute : attributes) {
        ssize_t written = node.WriteAttr(attribute.name.c_str(), attribute.type, 0,
                                         attribute.bytes.data(), attribute.bytes.size());
        if (written != static_cast<ssize_t>(attribute.bytes.size()))
            return false;
    }
    return true;
}

// Creates (or rewrites) a file with content and attributes; false on failure.
inline bool makeFile(const std::string& path, const std::vector<Attribute>& attributes,
                     const std::string& content = std::string()) {
    BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK)
        return false;
    if (!content.empty() &&
        file.Write(content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        return false;
    return writeAttributes(file, attributes);
}

inline node_ref nodeOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return node_ref();
    return node_ref(st.st_dev, st.st_ino);
}

inline BVolume bootVolume() {
    BVolume volume;
    BVolumeRoster roster;
    EXPECT_EQ(roster.GetBootVolume(&volume), B_OK);
    return volume;
}

// The leaf names of every entry a fetched query gives, in its order.
inline std::vector<std::string> names(BQuery& query) {
    std::vector<std::string> found;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK)
        found.push_back(ref.name);
    return found;
}

// Collects every message it gets; tests wait for what they expect.
class Collector : public BLooper {
public:
    Collector() : BLooper("collector") {}

    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(*message);
        arrivals.push_back(std::chrono::steady_clock::now());
        changed.notify_all();
    }

    // Waits until at least count messages arrived (generous limit: this proves delivery, not
    // speed).
    bool waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return messages.size() >= count; });
    }

    // Waits until a message with the code arrived.
    bool waitForCode(uint32 what, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] {
            for (const BMessage& message : messages) {
                if (message.what == what)
                    return true;
            }
            return false;
        });
    }

    std::vector<BMessage> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    // The messages so far, which are forgotten.
    std::vector<BMessage> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<BMessage> taken;
        taken.swap(messages);
        arrivals.clear();
        return taken;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
    std::chrono::steady_clock::time_point arrival(size_t index) {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals.at(index);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        messages.clear();
        arrivals.clear();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<BMessage> messages;                              // guarded by mutex
    std::vector<std::chrono::steady_clock::time_point> arrivals; // guarded by mutex
};

// A running collector, quit at the end of the scope.
class RunningCollector {
public:
    RunningCollector() : looper(new Collector) { looper->Run(); }
    ~RunningCollector() {
        if (looper->Lock())
            looper->Quit();
    }
    RunningCollector(const RunningCollector&) = delete;
    RunningCollector& operator=(const RunningCollector&) = delete;

    Collector* operator->() const { return looper; }
    BMessenger messenger() const { return BMessenger(looper); }

private:
    Collector* looper;
};

// A message summed up for comparisons: opcode, node and name ("" when absent).
struct Update {
    int32 opcode = 0;
    int64 node = 0;
    std::string name;
    bool operator==(const Update& other) const {
        return opcode == other.opcode && node == other.node && name == other.name;
    }
};

inline Update summary(const BMessage& message) {
    Update update;
    message.FindInt32("opcode", &update.opcode);
    message.FindInt64("node", &update.node);
    const char* name = NULL;
    if (message.FindString("name", &name) == B_OK)
        update.name = name;
    return update;
}

inline std::vector<Update> summaries(const std::vector<BMessage>& messages) {
    std::vector<Update> result;
    for (const BMessage& message : messages)
        result.push_back(summary(message));
    return result;
}

inline void PrintTo(const Update& update, std::ostream* os) {
    *os << "{" << update.opcode << ", " << update.node << ", \"" << update.name << "\"}";
}

inline int64 inodeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int64>(st.st_ino) : -1;
}

// A live query and the nodes it reports as matching: the fetched set with the updates applied
// in order. settle() makes sure every change committed before it was reported: it toggles a
// sentinel file that a second live query, served after the first one, watches, and then lets
// the first query's looper empty its queue.
class LiveResults {
public:
    // The sentinel file goes into folder; no sentinel's node is ever among the results given.
    explicit LiveResults(const std::string& folder)
        : sentinelName(".live-sentinel-" + std::to_string(made()++)),
          sentinelPath(folder + "/" + sentinelName) {}
    ~LiveResults() {
        query.Clear();
        sentinelQuery.Clear();
        sentinels().erase(sentinelNode);
    }

    status_t start(const std::string& predicate) {
        if (!makeFile(sentinelPath, {text(kSentinel, "off")}))
            return B_ERROR;
        sentinelNode = inodeOf(sentinelPath);
        sentinels().insert(sentinelNode);
        BVolume volume = bootVolume();
        query.SetVolume(&volume);
        query.SetPredicate(predicate.c_str());
        query.SetTarget(updates.messenger());
        status_t status = query.Fetch();
        if (status != B_OK)
            return status;
        entry_ref ref;
        while (query.GetNextRef(&ref) == B_OK) {
            BEntry entry(&ref);
            node_ref node;
            if (entry.GetNodeRef(&node) == B_OK)
                nodes.insert(static_cast<int64>(node.node));
        }
        sentinelQuery.SetVolume(&volume);
        // Its own sentinel only: others toggle theirs meanwhile.
        sentinelQuery.SetPredicate((std::string(kSentinel) + " == " + sentinelName).c_str());
        sentinelQuery.SetTarget(sentinelUpdates.messenger());
        return sentinelQuery.Fetch();
    }

    // The nodes reported as matching now (false when the reports did not come).
    bool settle(std::set<int64>* reported) {
        BNode sentinel(sentinelPath.c_str());
        sentinelOn = !sentinelOn;
        if (!writeAttributes(sentinel, {text(kSentinel, sentinelOn ? sentinelName : "off")}) ||
            !sentinelUpdates->waitFor(++sentinelReports))
            return false;
        BMessage mark(kMark);
        if (updates.messenger().SendMessage(&mark) != B_OK || !updates->waitForCode(kMark))
            return false;
        for (const BMessage& message : updates->take()) {
            if (message.what != B_QUERY_UPDATE)
                continue;
            Update update = summary(message);
            if (update.opcode == B_ENTRY_CREATED)
                nodes.insert(update.node);
            else
                nodes.erase(update.node);
        }
        *reported = nodes;
        for (int64 sentinel : sentinels())
            reported->erase(sentinel);
        return true;
    }

private:
    // The sentinels' nodes while their objects live, and how many were ever made.
    static std::set<int64>& sentinels() {
        static std::set<int64> nodes;
        return nodes;
    }
    static int& made() {
        static int count = 0;
        return count;
    }

    static constexpr const char* kSentinel = "Test:live-sentinel";
    static constexpr uint32 kMark = 'mark';

    std::string sentinelName; // also the value that makes the sentinel query match
    std::string sentinelPath;
    int64 sentinelNode = -1;
    bool sentinelOn = false;
    size_t sentinelReports = 0;
    RunningCollector updates;
    RunningCollector sentinelUpdates;
    BQuery query;
    BQuery sentinelQuery;
    std::set<int64> nodes;
};

// The nodes the per-node test of a live query selects, each node on the volume tested alone
// (the brute-force check a whole-volume query must agree with).
inline std::vector<storage::QueryMatch> perNodeMatches(const std::string& predicate) {
    std::unique_ptr<storage::QueryPredicate> parsed;
    EXPECT_EQ(storage::QueryPredicate::parse(predicate.c_str(), &parsed), B_OK) << predicate;
    std::vector<storage::QueryMatch> selected;
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    if (parsed == nullptr || store == nullptr)
        return selected;
    storage::AttributeStore::ReadTransaction snapshot(store);
    std::vector<storage::NodeKey> keys;
    store->forEachNode(
        [&](const storage::NodeRecord& record, const std::vector<storage::AttributeRecord>&) {
            keys.push_back(record.key);
            return true;
        });
    storage::QueryPredicate::NodeTest test(*parsed, store);
    EXPECT_EQ(test.InitCheck(), B_OK);
    for (storage::NodeKey key : keys) {
        bool matches = false;
        storage::QueryMatch match;
        EXPECT_EQ(test.test(key, &matches, &match), B_OK);
        if (matches)
            selected.push_back(match);
    }
    return selected;
}

// Runs the helper program to its end; the volume comes from the environment.
inline int runHelper(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {QUERY_TEST_HELPER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace query_testing
