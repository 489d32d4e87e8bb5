// Fixtures of the query and node monitor tests: a fresh boot volume per test, files with typed
// attributes, a looper that collects the messages it gets, and the helper program as a second
// process on the same volume.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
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

    std::vector<BMessage> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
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
