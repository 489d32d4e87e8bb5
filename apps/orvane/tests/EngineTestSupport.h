// Fixtures of the router tests: a temporary volume, rule files read into Settings, messages
// stored by a second process as the SMTP server stores them, the engines with their hooks
// recorded, and what the store holds afterwards, read back through one-time queries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "BEntry.h"
#include "BList.h"
#include "BMessage.h"
#include "BNode.h"
#include "BPath.h"
#include "NodeMonitor.h"
#include "ScratchFolder.h"
#include "Settings.h"
#include "TestFiles.h"
#include "TypeConstants.h"
#include "mManipulator.h"
#include "mProcessor.h"
#include "mRedirector.h"
#include "mRemover.h"
#include "qQuery.h"

extern char** environ;

namespace orvane_testing {

using testing_support::kLongWait;
using testing_support::readFile;
using testing_support::ScratchVolume;
using testing_support::waitUntil;

// One message for the helper to store.
struct Message {
    Message(std::string subjectText, std::vector<std::string> to = {}, std::string groups = "",
            std::string sourceText = "", size_t extraBytes = 0)
        : subject(std::move(subjectText)), recipients(std::move(to)), newsgroups(std::move(groups)),
          source(std::move(sourceText)), extraBodyBytes(extraBytes) {}

    std::string subject;
    std::vector<std::string> recipients;
    std::string newsgroups; // the "Newsgroups" header, none when empty
    std::string source;
    size_t extraBodyBytes;            // one more body line of that many bytes
    std::string target;               // "" for "Orvane"
    std::vector<std::string> headers; // further header lines
};

inline std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Runs the helper on the messages (in one attribute batch when oneBatch); the host paths of
// the messages stored, in order. An empty result when the helper failed.
inline std::vector<std::string> storeAsSmtpd(const std::vector<Message>& messages,
                                             bool oneBatch = false) {
    char specPath[] = "/tmp/kessaly-orvane-spec-XXXXXX";
    int specFd = mkstemp(specPath);
    if (specFd < 0)
        return {};
    std::string specs;
    for (const Message& message : messages)
        specs += message.subject + "\t" + joined(message.recipients, ",") + "\t" +
                 message.newsgroups + "\t" + message.source + "\t" +
                 std::to_string(message.extraBodyBytes) + "\t" + message.target + "\t" +
                 joined(message.headers, "|") + "\n";
    bool written = write(specFd, specs.data(), specs.size()) == static_cast<ssize_t>(specs.size());
    close(specFd);
    int output[2];
    if (!written || pipe2(output, O_CLOEXEC) != 0) {
        unlink(specPath);
        return {};
    }
    std::vector<std::string> arguments = {SMTPD_STORE_HELPER, specPath};
    if (oneBatch)
        arguments.push_back("batch");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(output[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(output[0]);
    int status = 0;
    bool exited =
        pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    unlink(specPath);
    std::vector<std::string> paths;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        paths.push_back(text.substr(start, end - start));
    if (!exited || paths.size() != messages.size())
        return {};
    return paths;
}

// Creates (or empties) a file with the content.
inline bool makeFile(const std::string& path, const std::string& content = std::string()) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return close(fd) == 0 && ok;
}

// Host paths of every file below the store root, sorted.
inline std::vector<std::string> filesInStore(const std::string& volumeRoot) {
    std::vector<std::string> files;
    std::error_code error;
    std::string root = volumeRoot + "/home/messages";
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file())
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Settings read from the text of a rule file.
inline Settings* settingsFrom(const std::string& folder, const std::string& text) {
    std::string path = folder + "/Orvane_settings";
    FILE* file = fopen(path.c_str(), "w");
    if (file == NULL)
        return NULL;
    fputs(text.c_str(), file);
    fclose(file);
    Settings* settings = new Settings();
    settings->readSettings(path.c_str());
    unlink(path.c_str());
    return settings;
}

// A string attribute up to its NUL; "-" when the node has none.
inline std::string stringAttribute(const std::string& path, const char* name) {
    BNode node(path.c_str());
    attr_info info;
    if (node.GetAttrInfo(name, &info) != B_OK)
        return "-";
    std::string value(static_cast<size_t>(info.size), '\0');
    ssize_t got = node.ReadAttr(name, B_STRING_TYPE, 0, value.data(), value.size());
    value.resize(got > 0 ? strnlen(value.data(), static_cast<size_t>(got)) : 0);
    return value;
}

// What the store holds of one message file.
struct Stored {
    std::string path;
    std::string bytes;
    std::string status;
    std::string target;
    std::string recipients;
    std::string source;
    std::string folder;
    std::string redirected;
};

inline Stored storedAt(const std::string& path) {
    return {path,
            readFile(path),
            stringAttribute(path, "Kessaly:status"),
            stringAttribute(path, "Kessaly:target"),
            stringAttribute(path, "Kessaly:recipients"),
            stringAttribute(path, "Kessaly:source"),
            stringAttribute(path, "Kessaly:folder"),
            stringAttribute(path, "Kessaly:redirected")};
}

// Every file a one-time query gives, ordered by path.
inline std::vector<Stored> storedWhere(const char* predicate) {
    std::vector<Stored> found;
    std::unique_ptr<BList> entries(qQuery::GetEntries(predicate));
    for (int32 i = 0; entries != NULL && i < entries->CountItems(); i++) {
        std::unique_ptr<entry_ref> ref(static_cast<entry_ref*>(entries->ItemAt(i)));
        BPath path(ref.get());
        if (path.Path() != NULL)
            found.push_back(storedAt(path.Path()));
    }
    std::sort(found.begin(), found.end(),
              [](const Stored& a, const Stored& b) { return a.path < b.path; });
    return found;
}

// The copies the router made for a target.
inline std::vector<Stored> storedFor(const std::string& target) {
    std::string predicate = "Kessaly:target == " + mRuleEngine::quotedQueryValue(target.c_str());
    return storedWhere(predicate.c_str());
}

inline std::string leafOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Posts a live update to the engine as the store would send it for the file at path; removes
// the file first when vanish is set.
inline void reportCreated(qQueryRoster* engine, const std::string& path, bool vanish = false) {
    BEntry entry(path.c_str());
    entry_ref ref;
    node_ref node;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    ASSERT_EQ(entry.GetNodeRef(&node), B_OK);
    if (vanish) {
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
    BMessage update(B_QUERY_UPDATE);
    update.AddInt32("opcode", B_ENTRY_CREATED);
    update.AddInt32("device", static_cast<int32>(ref.device));
    update.AddInt64("directory", static_cast<int64>(ref.directory));
    update.AddInt64("node", static_cast<int64>(node.node));
    update.AddString("name", ref.name);
    ASSERT_EQ(engine->PostMessage(&update), B_OK);
}

// The hooks an engine called, in order, as "hook leaf [arguments]" lines.
class HookLog {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // True once at least count events whose text starts with prefix were recorded.
    bool waitFor(size_t count, const std::string& prefix = "", bigtime_t timeout = kLongWait) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::microseconds(timeout),
                                [&] { return countLocked(prefix) >= count; });
    }
    size_t count(const std::string& prefix = "") {
        std::lock_guard<std::mutex> lock(mutex);
        return countLocked(prefix);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }

private:
    size_t countLocked(const std::string& prefix) const {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [&](const std::string& event) {
                return event.compare(0, prefix.size(), prefix) == 0;
            }));
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events; // guarded by mutex
};

// The events of a HookLog by the message (file leaf) they name, each without that leaf:
// "adding LEAF A" becomes "adding A" under LEAF. Leaves hold no blank.
inline std::map<std::string, std::vector<std::string>>
hooksPerMessage(const std::vector<std::string>& events) {
    std::map<std::string, std::vector<std::string>> perMessage;
    for (const std::string& event : events) {
        size_t leafStart = event.find('<');
        size_t leafEnd = event.find(' ', leafStart);
        std::string leaf = event.substr(leafStart, leafEnd - leafStart);
        std::string rest = event.substr(0, leafStart - 1);
        if (leafEnd != std::string::npos)
            rest += event.substr(leafEnd);
        perMessage[leaf].push_back(rest);
    }
    return perMessage;
}

inline std::string leafOf(const entry_ref* ref) {
    return ref != NULL && ref->name != NULL ? ref->name : "?";
}

// The engines with their hooks recorded; each quits (and deletes itself) through end().
template <typename Engine> class Recorded : public Engine {
public:
    explicit Recorded(std::shared_ptr<HookLog> hooks) : log(std::move(hooks)) {}
    void end() {
        this->Lock();
        this->Quit();
    }

protected:
    std::shared_ptr<HookLog> log;
};

class TestProcessor : public Recorded<mProcessor> {
public:
    using Recorded::Recorded;
    void processingDone(const entry_ref* ref, const char* path) override {
        log->add("done " + leafOf(ref) + (leafOf(path) == leafOf(ref) ? "" : " wrong path"));
    }
    void processingFailed(const entry_ref* ref) override { log->add("failed " + leafOf(ref)); }
    void addingToTarget(const entry_ref* ref, const char*, const char* target) override {
        log->add("adding " + leafOf(ref) + " " + target);
    }
};

class TestRedirector : public Recorded<mRedirector> {
public:
    using Recorded::Recorded;
    void redirectingDone(const entry_ref* ref, const char* path) override {
        log->add("redirected " + leafOf(ref) + (leafOf(path) == leafOf(ref) ? "" : " wrong path"));
    }
    void redirectingFailed(const entry_ref* ref) override {
        log->add("not redirected " + leafOf(ref));
    }
    void redirectingTo(const entry_ref* ref, const char*, const char* address) override {
        log->add("redirecting " + leafOf(ref) + " " + address);
    }
};

class TestManipulator : public Recorded<mManipulator> {
public:
    using Recorded::Recorded;
    void manipulatingDone(const entry_ref* ref, const char* attribute, const char* value) override {
        log->add("set " + leafOf(ref) + " " + attribute + "=" + value);
    }
    void manipulatingFailed(const entry_ref* ref) override { log->add("not set " + leafOf(ref)); }
};

class TestRemover : public Recorded<mRemover> {
public:
    using Recorded::Recorded;
    void removingDone(const entry_ref* ref, const char* path) override {
        log->add("removed " + leafOf(ref) + (leafOf(path) == leafOf(ref) ? "" : " wrong path"));
    }
    void removingFailed(const entry_ref* ref) override { log->add("not removed " + leafOf(ref)); }
};

// A volume, the settings of a rule file, and the engines a test starts; the engines end first.
class EngineWorld {
public:
    EngineWorld() = default;
    ~EngineWorld() { endEngines(); }
    EngineWorld(const EngineWorld&) = delete;
    EngineWorld& operator=(const EngineWorld&) = delete;

    void endEngines() {
        for (auto& end : enders)
            end();
        enders.clear();
        if (settings != NULL)
            settings->releaseSettings();
        settings = NULL;
    }

    void useRules(const std::string& text) {
        if (settings != NULL)
            settings->releaseSettings();
        settings = settingsFrom(volume.root(), text);
        ASSERT_NE(settings, nullptr);
    }

    TestProcessor* startProcessor() {
        auto* engine = new TestProcessor(hooks);
        enders.push_back([engine] { engine->end(); });
        engine->SetConfiguration(settings->GetProcessorConfiguration());
        return engine;
    }
    TestRedirector* startRedirector(uint32 index) {
        auto* engine = new TestRedirector(hooks);
        enders.push_back([engine] { engine->end(); });
        engine->SetConfiguration(settings->GetRedirectorConfiguration(index));
        return engine;
    }
    TestManipulator* startManipulator(uint32 index) {
        auto* engine = new TestManipulator(hooks);
        enders.push_back([engine] { engine->end(); });
        engine->SetConfiguration(settings->GetManipulatorConfiguration(index));
        return engine;
    }
    TestRemover* startRemover() {
        auto* engine = new TestRemover(hooks);
        enders.push_back([engine] { engine->end(); });
        engine->SetConfiguration(settings->GetRemoverConfiguration());
        return engine;
    }

    ScratchVolume volume{"kessaly-orvane"};
    Settings* settings = NULL;
    std::shared_ptr<HookLog> hooks = std::make_shared<HookLog>();
    std::vector<std::function<void()>> enders;
};

class EngineTest : public ::testing::Test, public EngineWorld {};

} // namespace orvane_testing
